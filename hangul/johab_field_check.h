// Validity of the three 5-bit fields (initial, medial, final) of a Johab code.
#pragma once

namespace zepra::hangul {

// 0x8000 + initial * 1024 + medial * 32 + final when the three fields of code (bits 14-10,
// 9-5 and 4-0) are all valid Johab field values, fill values included; else 0. The other
// bits of code are not looked at.
int JohabFieldCheck(int code);

}  // namespace zepra::hangul
