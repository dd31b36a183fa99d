// The system's own code-page converters as an independent reference for the Hangul tables,
// through the tools' conversions (tools/common/korean_text.h): iconv (CP949, JOHAB) on
// Linux, code pages 949 and 1361 on Windows.
#pragma once

#include <cstdint>

namespace zepra::testing {

// The Unicode code point of a two-byte KS X 1001 code, or 0 when the converter has none.
std::uint32_t KsToUnicode(int code);

// The two-byte Johab code of a code point through the system's Johab converter, or 0.
int UnicodeToJohab(std::uint32_t codePoint);

// Johab by composition: the fields of a precomposed syllable (U+AC00 to U+D7A3) as KS X
// 1001 Annex 3 numbers them, or 0 for any other code point.
int ComposeJohabSyllable(std::uint32_t codePoint);

}  // namespace zepra::testing
