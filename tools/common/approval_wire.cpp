// Reading the approval exchange's replies and failure records.
#include "tools/common/approval_wire.h"

namespace zepra::tools {
namespace {

// Finds where an approval reply ends and takes a failure record apart. The three FailureReply
// functions get their offsets from the start of the request through FailureRecordPlacesFor, so
// `request` must be the one that `reply` answers. Nothing is copied: the views returned point into
// the caller's bytes, which must outlive them.
constexpr std::size_t kCodeAt44 = 44;
constexpr std::size_t kTextAt60 = 60;
constexpr std::size_t kCodeAt75 = 75;
constexpr std::size_t kTextAt79 = 79;
// The one text that the library writes with its zero byte.
constexpr std::string_view kTextWithItsZero = "Read From Host Timeout";

// The text up to its first zero byte.
std::string_view UpToZero(std::string_view text) {
  const std::size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

}  // namespace

bool EndsApprovalReply(char byte) {
  return byte == kEtx || byte == kEot || byte == kCr || byte == kLf;
}

std::optional<std::size_t> ApprovalReplyEnd(std::string_view bytes) {
  const std::string_view received = bytes.substr(0, kLongestReceive);
  for (std::size_t i = 0; i < received.size(); ++i) {
    // The ending byte is counted in, so "AB" followed by ETX gives 3.
    if (EndsApprovalReply(received[i])) return i + 1;
  }
  return std::nullopt;
}

FailureRecordPlaces FailureRecordPlacesFor(std::string_view request) {
  if (!request.empty() && (request[0] == '1' || request[0] == '2')) {
    return {kCodeAt44, kTextAt60};
  }
  // The second character matters here: "31" gets both offsets 0, the text alone.
  if (request.size() >= 2 && request[0] == '3' && request[1] == '0') {
    return {kCodeAt75, kTextAt79};
  }
  return {};
}

std::string_view FailureReplyCode(std::string_view request, std::string_view reply) {
  const FailureRecordPlaces places = FailureRecordPlacesFor(request);
  if (places.code == 0 || reply.size() < kFailureRecordLength) return {};
  return reply.substr(places.code, kReplyCodeWidth);
}

std::string_view FailureReplyText(std::string_view request, std::string_view reply) {
  const FailureRecordPlaces places = FailureRecordPlacesFor(request);
  // This check also keeps the substr below from starting past the end, which would throw.
  if (places.code != 0 && reply.size() < kFailureRecordLength) return {};
  return UpToZero(reply.substr(places.text, kFailureRecordLength - places.text));
}

std::size_t FailureReplyLength(std::string_view request, std::string_view reply) {
  if (!FailureReplyCode(request, reply).empty()) return kFailureRecordLength;
  const std::string_view text = FailureReplyText(request, reply);
  // The timeout text has 22 characters, so its length comes out as 23.
  return text.size() + (text == kTextWithItsZero ? 1 : 0);
}

}  // namespace zepra::tools
