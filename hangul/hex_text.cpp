// Hex text of bytes.
#include "hangul/hex_text.h"

#include <cstddef>

namespace zepra::hangul {

void BytesToHexText(const unsigned char* source, char* target, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (count <= 0) return;
  const auto bytes = static_cast<std::size_t>(count);  // 2 * i stays inside a size_t
  for (std::size_t i = 0; i < bytes; ++i) {
    target[2 * i] = kDigits[source[i] >> 4];
    target[2 * i + 1] = kDigits[source[i] & 0x0F];
  }
}

}  // namespace zepra::hangul
