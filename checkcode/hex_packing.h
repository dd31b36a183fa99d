// Packing of hex text ("0"-"9", "A"-"F", high nibble first) into bytes, and make_CRC.
#pragma once

namespace zepra::checkcode {

// Packs 2 * count characters of text into count bytes of target, every byte written
// whole. A character that is not "0"-"9" or upper-case "A"-"F" gives a zero nibble.
// target may be text itself. count <= 0: nothing is read or written.
void HexTextToBytes(const char* text, unsigned char* target, int count);

// The exported make_CRC: packs 2 * length characters over the start of text, stores the
// CRC-16 of the packed bytes (high byte, low byte) and returns 0. Characters from
// position length on keep what they were. Any positive length is safe, 512 and more
// included; a length <= 0 packs nothing (both outputs 0x00, text untouched).
int MakeCrc(unsigned char* highOut, unsigned char* lowOut, char* text, int length);

}  // namespace zepra::checkcode
