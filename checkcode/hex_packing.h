// Packing of hex text ("0"-"9", "A"-"F", high nibble first) into bytes.
#pragma once

namespace zepra::checkcode {

// Packs 2 * count characters of text into count bytes of target, every byte written
// whole. A character that is not "0"-"9" or upper-case "A"-"F" gives a zero nibble.
// target may be text itself. count <= 0: nothing is read or written.
void HexTextToBytes(const char* text, unsigned char* target, int count);

}  // namespace zepra::checkcode
