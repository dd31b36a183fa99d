// Bytes of a message as a trace shows them: hex, and readable text with the control bytes
// named and Korean text as UTF-8.
#pragma once

#include <cstddef>

#include "trace/line_builder.h"

namespace zepra::trace {

// The Korean code of a text: code page 949 on the application's and the host's side,
// Johab on the terminal's.
enum class TextCode { kCp949, kJohab };

// "02 31 03": two upper-case hex digits per byte, spaces between.
void PutHex(LineBuilder& out, const unsigned char* bytes, std::size_t count);

// Control bytes by name ("<ETX>", "<NUL>"), Hangul syllables and letters of `code` as
// UTF-8, other printable ASCII as it is, and every other byte as "\xHH". `quoted`: '"' and
// '\' are escaped, for a text between quotes. A run of 32 or more spaces at the end is
// summed up as " (and N spaces)" (a settlement message is mostly spaces).
void PutReadable(LineBuilder& out, const unsigned char* bytes, std::size_t count, TextCode code,
                 bool quoted);

}  // namespace zepra::trace
