// LRC of the terminal link: XOR of the bytes after a message's start byte.
#pragma once

namespace zepra::checkcode {

// XOR of data[1] .. data[length] (0x00 when length <= 0).
unsigned char ComputeLrc(const unsigned char* data, int length);

// The exported Check_LRC: writes the check byte and a zero byte to output and returns 1,
// the number of characters written without the terminator.
int CheckLrc(const unsigned char* data, int length, char* output);

}  // namespace zepra::checkcode
