// The text-mode translation of settlement files: CR LF read as LF, LF written as CR LF.
#include "edi/text_translation.h"

#include "wire/control_bytes.h"

namespace zepra::edi {

std::size_t TextFromFileBytes(std::span<const unsigned char> raw,
                              std::span<unsigned char> text) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == wire::kCr && i + 1 < raw.size() && raw[i + 1] == wire::kLf) continue;
    text[out++] = raw[i];
  }
  return out;
}

std::size_t FileBytesFromText(std::span<const unsigned char> text,
                              std::span<unsigned char> raw) {
  std::size_t out = 0;
  for (const unsigned char byte : text) {
    if (byte == wire::kLf) raw[out++] = wire::kCr;
    raw[out++] = byte;
  }
  return out;
}

}  // namespace zepra::edi
