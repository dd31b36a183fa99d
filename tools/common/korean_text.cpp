// UTF-8 code points; the conversions of Korean text through the system are in
// korean_text_posix.cpp and korean_text_win32.cpp.
#include "tools/common/korean_text.h"

namespace zepra::tools {

std::string Utf8Of(char32_t codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    // U+AC00 becomes EA B0 80: four bits in the first byte, then six in each of the others. This
    // form is the longest written, hence the limit below U+10000.
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

std::optional<char32_t> SingleCodePoint(std::string_view utf8) {
  if (utf8.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(utf8[0]);
  if (lead >= 0x80 && lead < 0xC0) return std::nullopt;  // a continuation byte
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The lead byte fixes the length, so both a cut character and a second one after it are refused.
  if (utf8.size() != length) return std::nullopt;
  // The mask drops the length bits of the lead: for EA B0 80 it is 0x0F and leaves 0xA, and the
  // loop makes that 0x2B0 and then 0xAC00.
  char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    value = value << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  }
  return value;
}

}  // namespace zepra::tools
