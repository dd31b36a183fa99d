// Exported entry points of the host transaction link.
#include "exports/hostlink_exports.h"

#include <cstring>
#include <string_view>

#include "exports/failure_reply.h"
#include "exports/failure_texts.h"
#include "exports/platform_host_link.h"
#include "hostlink/approval_exchange.h"
#include "hostlink/framed_exchange.h"
#include "hostlink/host_probe.h"
#include "platform/platform.h"
#include "trace/export_trace.h"
#include "trace/library_trace.h"
#include "zepra.h"

namespace zepra::exports {
namespace {

using hostlink::ExchangeOutcome;
using hostlink::FailureCode;
using hostlink::FramedError;

// Writes the failure reply when the approval exchange tells its end.
class FailureReplyWriter final : public hostlink::ApprovalEndListener {
 public:
  FailureReplyWriter(const char* requestText, char* replyBuffer)
      : requestText_(requestText), replyBuffer_(replyBuffer) {}

  void Ended(const hostlink::ApprovalFailure& failure) override {
    if (failure) MakeFailureReply(requestText_, replyBuffer_, *failure);
  }

 private:
  const char* requestText_;
  char* replyBuffer_;
};

void WriteFramedFailure(char* replyBuffer, FramedError error) {
  const std::string_view text = FramedFailureText(error);
  std::memcpy(replyBuffer, text.data(), text.size());
  trace::CallerText("replyBuffer", "", text);
}

// Writes the failure text when the framed exchange tells its end.
class FailureTextWriter final : public hostlink::FramedEndListener {
 public:
  explicit FailureTextWriter(char* replyBuffer) : replyBuffer_(replyBuffer) {}

  void Ended(const hostlink::FramedFailure& failure) override {
    if (failure) WriteFramedFailure(replyBuffer_, *failure);
  }

 private:
  char* replyBuffer_;
};

// The request's length, counting at most one byte past the longest accepted request.
std::size_t FramedRequestLength(const char* requestText) {
  if (requestText == nullptr) return 0;
  std::size_t length = 0;
  while (length <= hostlink::kLongestRequest && requestText[length] != '\0') ++length;
  return length;
}

// `requestRead`: how far the exchange may read the request (the approval exchange sends it
// whole, up to its zero byte; the framed one refuses a longer one than fits a frame).
void TraceExchangeCall(trace::ExportCall& call, const char* hostAddress, int hostPort,
                       const char* requestText, std::size_t requestRead,
                       const char* replyBuffer) {
  if (!call.on()) return;
  call.Text("hostAddress", hostAddress).Number("hostPort", hostPort);
  call.Text("requestText", requestText, requestRead).Pointer("replyBuffer", replyBuffer);
  call.Begin();
}

}  // namespace

bool RunApproval(const hostlink::HostLink& link, const char* hostAddress, int hostPort,
                 const char* requestText, char* replyBuffer, ExchangeOutcome* outcome) {
  hostlink::Tell(outcome, ExchangeOutcome::kNotSent);
  if (replyBuffer == nullptr) return false;
  // A missing argument fails as the step that needs it would (an empty request's layout).
  if (hostAddress == nullptr || requestText == nullptr) {
    MakeFailureReply(
        requestText, replyBuffer,
        hostAddress == nullptr ? FailureCode::kOpenSocket : FailureCode::kHostSend);
    return false;
  }
  FailureReplyWriter writer(requestText, replyBuffer);
  const hostlink::ApprovalFailure failure = hostlink::RunApprovalExchange(
      link, hostAddress, hostPort, requestText, replyBuffer, writer);
  hostlink::Tell(outcome,
                 failure ? hostlink::ApprovalOutcome(*failure) : ExchangeOutcome::kComplete);
  return !failure;
}

bool RunFramed(const hostlink::HostLink& link, const char* hostAddress, int hostPort,
               const char* requestText, char* replyBuffer, ExchangeOutcome* outcome) {
  hostlink::Tell(outcome, ExchangeOutcome::kNotSent);
  if (replyBuffer == nullptr) return false;
  // An empty (or missing) request has no frame, and a longer one would not fit the host's
  // 1024-byte message with its check; then a missing host cannot be connected to.
  const std::size_t length = FramedRequestLength(requestText);
  if (length == 0 || length > hostlink::kLongestRequest) {
    WriteFramedFailure(replyBuffer, FramedError::kHostSend);
    return false;
  }
  if (hostAddress == nullptr) {
    WriteFramedFailure(replyBuffer, FramedError::kOpenSocket);
    return false;
  }
  FailureTextWriter writer(replyBuffer);
  const hostlink::FramedFailure failure = hostlink::RunFramedExchange(
      link, hostAddress, hostPort, std::string_view(requestText, length), replyBuffer, writer);
  hostlink::Tell(outcome,
                 failure ? hostlink::FramedOutcome(*failure) : ExchangeOutcome::kComplete);
  return !failure;
}

}  // namespace zepra::exports

extern "C" {

int ZEPRA_CALL DataProcess(const char* hostAddress, int hostPort, const char* requestText,
                           char* replyBuffer) noexcept {
  using namespace zepra::exports;
  zepra::trace::ExportCall call("DataProcess");
  TraceExchangeCall(call, hostAddress, hostPort, requestText,
                    zepra::trace::ExportCall::kToItsEnd, replyBuffer);
  zepra::hostlink::ExchangeOutcome outcome{};
  const bool approved = RunApproval(PlatformHostLink(), hostAddress, hostPort, requestText,
                                    replyBuffer, &outcome);
  return ConcludedExchange(call, approved ? 1 : 0, outcome);
}

int ZEPRA_CALL wDataProcess(const char* hostAddress, int hostPort, const char* requestText,
                            char* replyBuffer) noexcept {
  using namespace zepra::exports;
  zepra::trace::ExportCall call("wDataProcess");
  TraceExchangeCall(call, hostAddress, hostPort, requestText,
                    zepra::hostlink::kLongestRequest + 1, replyBuffer);
  zepra::hostlink::ExchangeOutcome outcome{};
  const bool answered =
      RunFramed(PlatformHostLink(), hostAddress, hostPort, requestText, replyBuffer, &outcome);
  return ConcludedExchange(call, answered ? 1 : 0, outcome);
}

unsigned int ZEPRA_CALL PingHost(unsigned int echoAddress, unsigned int timeoutMs) noexcept {
  zepra::trace::ExportCall call("PingHost");
  if (call.on()) call.Ipv4("echoAddress", echoAddress).Number("timeoutMs", timeoutMs).Begin();
  // The probe's one part of the platform: the ICMP calls in force.
  return call.Returned(
      zepra::hostlink::ProbeHost(zepra::platform::Icmp(), echoAddress, timeoutMs));
}

}  // extern "C"
