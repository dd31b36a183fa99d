// Conversion of one two-byte Hangul code between KS X 1001 and Johab.
#pragma once

namespace zepra::hangul {

// Direction 0: KS X 1001 to Johab; any other value: Johab to KS X 1001.
constexpr int kToJohab = 0;
constexpr int kToKsx1001 = 1;

// code is first byte * 256 + second byte. Returns the code of the same syllable or letter
// in the other code, or 0 when the code is not one of the 2350 syllables and 51 letters.
int ConvertHangulCode(int direction, int code);

}  // namespace zepra::hangul
