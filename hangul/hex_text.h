// Rendering of bytes as hex text ("0"-"9", "A"-"F", high nibble first).
#pragma once

namespace zepra::hangul {

// Writes 2 * count characters for the first count bytes of source; no terminator.
// count <= 0: nothing is written.
void BytesToHexText(const unsigned char* source, char* target, int count);

}  // namespace zepra::hangul
