// Conversion of a byte text between KS X 1001 and Johab, Hangul codes only.
#pragma once

namespace zepra::hangul {

// Converts the first length bytes of source into target and returns 0. Direction 0
// (KS X 1001 to Johab) takes 0xB0-0xC8 and 0xA4 as lead bytes, any other direction (Johab
// to KS X 1001) every byte from 0x80. A lead byte and the byte after it are converted as
// one code; a code without counterpart becomes one space and its second byte is then read
// as a byte of its own. A lead byte before a zero byte is copied and the zero byte dropped;
// a lead byte that is the last input byte is copied. Every other byte is copied unchanged.
// Writes at most length bytes (fewer when zero bytes are dropped or codes are replaced),
// no terminator, and nothing beyond what it wrote: target is not cleared first. length
// <= 0 writes nothing.
int ConvertHangulText(int direction, const unsigned char* source, unsigned char* target,
                      int length);

}  // namespace zepra::hangul
