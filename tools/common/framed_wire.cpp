// Frames and check bytes of the framed exchange.
#include "tools/common/framed_wire.h"

#include "tools/common/approval_wire.h"
#include "tools/common/check_codes.h"

namespace zepra::tools {

bool EndsFrameReceive(char byte) {
  return byte == kEot || byte == kEnq || byte == kAck || byte == kLf || byte == kNak;
}

std::size_t FrameLength(std::string_view bytes) {
  const std::string_view received = bytes.substr(0, kLongestReceive);
  for (std::size_t i = 0; i < received.size(); ++i) {
    // The byte's own value counts first: a check byte after ETX may end the frame early.
    if (EndsFrameReceive(received[i])) return i + 1;
    if (i >= kFrameCheckBytes && received[i - kFrameCheckBytes] == kEtx) return i + 1;
  }
  return received.size();
}

std::uint16_t FrameCheck(std::string_view text) {
  return Crc16Xmodem(text.empty() ? text : text.substr(1));
}

Bytes CheckBytes(std::uint16_t check) {
  return Bytes{static_cast<char>(check >> 8), static_cast<char>(check & 0xFF)};
}

Bytes WithFrameCheck(std::string_view text) {
  return Bytes(text) + CheckBytes(FrameCheck(text));
}

bool FrameCheckMatches(std::string_view frame) {
  if (frame.size() < 1 + kFrameCheckBytes) return false;
  const std::string_view text = frame.substr(0, frame.size() - kFrameCheckBytes);
  return CheckBytes(FrameCheck(text)) == frame.substr(text.size());
}

}  // namespace zepra::tools
