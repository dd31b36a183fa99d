// The framed exchange on the wire, as every tool and test peer reads and writes it: a frame
// is its text and a CRC-16 over the text after its first byte, high byte first; the
// library's receive of a frame ends at EOT, ENQ, ACK, LF or NAK, or two bytes after an ETX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/common/bytes.h"

namespace zepra::tools {

inline constexpr std::size_t kFrameCheckBytes = 2;

// Whether `byte` ends the library's receive of a frame wherever it stands.
bool EndsFrameReceive(char byte);

// The length of the frame at the start of `bytes` as the library's receive ends it: at a
// byte of EndsFrameReceive, or two bytes after an ETX, or after kLongestReceive bytes (or at
// the end of `bytes`).
std::size_t FrameLength(std::string_view bytes);

// The check of a frame's text: the CRC-16 of all its bytes after the first.
std::uint16_t FrameCheck(std::string_view text);
// The two check bytes of `check`, high byte first.
Bytes CheckBytes(std::uint16_t check);
// `text` followed by its check bytes.
Bytes WithFrameCheck(std::string_view text);
// Whether `frame` (leading byte, body, two check bytes) carries the check of its body.
bool FrameCheckMatches(std::string_view frame);

}  // namespace zepra::tools
