// Exported entry points of the host transaction link.
#include "exports/platform_host_link.h"
#include "hostlink/approval_exchange.h"
#include "hostlink/framed_exchange.h"
#include "hostlink/host_probe.h"
#include "platform/platform.h"
#include "trace/export_trace.h"
#include "zepra.h"

namespace {

using zepra::exports::ConcludedExchange;
using zepra::exports::PlatformHostLink;
using zepra::hostlink::ExchangeOutcome;
using zepra::trace::ExportCall;

// `requestRead`: how far the exchange may read the request (the approval exchange sends it
// whole, up to its zero byte; the framed one refuses a longer one than fits a frame).
void TraceExchangeCall(ExportCall& call, const char* hostAddress, int hostPort,
                       const char* requestText, std::size_t requestRead,
                       const char* replyBuffer) {
  if (!call.on()) return;
  call.Text("hostAddress", hostAddress).Number("hostPort", hostPort);
  call.Text("requestText", requestText, requestRead).Pointer("replyBuffer", replyBuffer);
  call.Begin();
}

}  // namespace

extern "C" {

int ZEPRA_CALL DataProcess(const char* hostAddress, int hostPort, const char* requestText,
                           char* replyBuffer) noexcept {
  ExportCall call("DataProcess");
  TraceExchangeCall(call, hostAddress, hostPort, requestText, ExportCall::kToItsEnd,
                    replyBuffer);
  ExchangeOutcome outcome{};
  const bool approved = zepra::hostlink::RunApprovalExchange(
      PlatformHostLink(), hostAddress, hostPort, requestText, replyBuffer, &outcome);
  return ConcludedExchange(call, approved ? 1 : 0, outcome);
}

int ZEPRA_CALL wDataProcess(const char* hostAddress, int hostPort, const char* requestText,
                            char* replyBuffer) noexcept {
  ExportCall call("wDataProcess");
  TraceExchangeCall(call, hostAddress, hostPort, requestText,
                    zepra::hostlink::kLongestRequest + 1, replyBuffer);
  ExchangeOutcome outcome{};
  const bool answered = zepra::hostlink::RunFramedExchange(
      PlatformHostLink(), hostAddress, hostPort, requestText, replyBuffer, &outcome);
  return ConcludedExchange(call, answered ? 1 : 0, outcome);
}

unsigned int ZEPRA_CALL PingHost(unsigned int echoAddress, unsigned int timeoutMs) noexcept {
  ExportCall call("PingHost");
  if (call.on()) call.Ipv4("echoAddress", echoAddress).Number("timeoutMs", timeoutMs).Begin();
  // The probe's one part of the platform: the ICMP calls in force.
  return call.Returned(
      zepra::hostlink::ProbeHost(zepra::platform::Icmp(), echoAddress, timeoutMs));
}

}  // extern "C"
