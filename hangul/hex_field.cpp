// Hcdcv's hex text field.
#include "hangul/hex_field.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "hangul/hangul_text.h"
#include "hangul/hex_text.h"

namespace zepra::hangul {

int ConvertToHexField(int direction, const unsigned char* source, unsigned char* target,
                      int length) {
  std::array<char, kHexFieldSize> field{};
  // The field holds the hex text of 64 bytes; a longer input is cut there rather than
  // refused, so the caller still gets the start of its text.
  const int count = std::min(length, kHexFieldMaxBytes);
  ConvertHangulText(direction, source, target, count);
  BytesToHexText(target, field.data(), count);
  std::memcpy(target, field.data(), field.size());
  return 0;
}

}  // namespace zepra::hangul
