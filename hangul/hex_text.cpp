// Hex text of bytes.
#include "hangul/hex_text.h"

namespace zepra::hangul {

void BytesToHexText(const unsigned char* source, char* target, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < count; ++i) {
    target[2 * i] = kDigits[source[i] >> 4];
    target[2 * i + 1] = kDigits[source[i] & 0x0F];
  }
}

}  // namespace zepra::hangul
