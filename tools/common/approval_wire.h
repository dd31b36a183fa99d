// The approval exchange on the wire, as every tool and test peer reads and writes it: where
// the library's reply receive ends, the simulator's derived reply, and the failure record
// that the library leaves in place of a reply.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "tools/common/bytes.h"

namespace zepra::tools {

// The library's variable receives take at most this many bytes.
inline constexpr std::size_t kLongestReceive = 1025;

// Whether `byte` ends the library's receive of an approval reply: ETX, EOT, CR or LF.
bool EndsApprovalReply(char byte);

// Where the reply at the start of `bytes` ends as the library receives it: after its first
// ETX, EOT, CR or LF among the first kLongestReceive bytes; nullopt when none is there.
std::optional<std::size_t> ApprovalReplyEnd(std::string_view bytes);

// The simulator's derived reply (its own layout; a real host defines its own): STX, the
// request's first 42 bytes, "RS", a reply code ("0000" approved, "7001" declined), an
// eight-digit approval number ("00000000" when declined), the text in code page 949, ETX.
inline constexpr std::size_t kEchoedHeaderLength = 42;
inline constexpr std::size_t kReplyMarkOffset = 1 + kEchoedHeaderLength;  // "RS"
inline constexpr std::size_t kReplyCodeOffset = kReplyMarkOffset + 2;
inline constexpr std::size_t kReplyCodeWidth = 4;
inline constexpr std::size_t kApprovalNumberOffset = kReplyCodeOffset + kReplyCodeWidth;
inline constexpr std::size_t kApprovalNumberWidth = 8;
inline constexpr std::size_t kReplyTextOffset = kApprovalNumberOffset + kApprovalNumberWidth;
inline constexpr const char* kApprovedCode = "0000";
inline constexpr const char* kDeclinedCode = "7001";
// "정상승인" (approved)
inline constexpr std::string_view kApprovedText = "\xC1\xA4\xBB\xF3\xBD\xC2\xC0\xCE";
// "승인거절" (declined)
inline constexpr std::string_view kDeclinedText = "\xBD\xC2\xC0\xCE\xB0\xC5\xC0\xFD";

// The library's failure record of a failed approval: 512 bytes for a request beginning
// with "1" or "2" (the request's first 42 bytes, "RS", the reply code at 44, the text at
// 60) or with "30" (the code at 75, the text at 79); any other request gets the text alone.
inline constexpr std::size_t kFailureRecordLength = 512;
inline constexpr std::size_t kFailureMarkOffset = 42;  // "RS"

struct FailureRecordPlaces {
  std::size_t code = 0;  // 0: the text alone, at the start
  std::size_t text = 0;
};
FailureRecordPlaces FailureRecordPlacesFor(std::string_view request);

// The failure reply's code ("XX06"), or empty for a request whose failure reply is its
// text alone; its message text; and how many bytes of `reply` the library wrote (the text
// "Read From Host Timeout" with its zero byte).
std::string_view FailureReplyCode(std::string_view request, std::string_view reply);
std::string_view FailureReplyText(std::string_view request, std::string_view reply);
std::size_t FailureReplyLength(std::string_view request, std::string_view reply);

}  // namespace zepra::tools
