// Exported entry points of the host transaction link.
#include <cstring>
#include <string_view>

#include "hostlink/approval_exchange.h"
#include "hostlink/failure_reply.h"
#include "hostlink/framed_exchange.h"
#include "hostlink/host_messages.h"
#include "hostlink/host_probe.h"
#include "trace/export_trace.h"
#include "trace/library_trace.h"
#include "zepra.h"

namespace {

using zepra::trace::ExportCall;

void WriteText(char* buffer, std::string_view text) {
  std::memcpy(buffer, text.data(), text.size());
  zepra::trace::CallerText("replyBuffer", "", text);
}

// A null pointer fails the exchange before anything is started, with the failure reply
// of the step that would have needed it: no host to connect to ("XX03"), no request to
// send ("XX04", laid out as for an empty request). A null replyBuffer gets nothing.
int Approval(const char* hostAddress, int hostPort, const char* requestText,
             char* replyBuffer) {
  using zepra::hostlink::FailureCode;
  if (replyBuffer == nullptr) return 0;
  if (hostAddress == nullptr || requestText == nullptr) {
    zepra::hostlink::MakeFailureReply(
        requestText, replyBuffer,
        hostAddress == nullptr ? FailureCode::kOpenSocket : FailureCode::kHostSend);
    return 0;
  }
  return zepra::hostlink::RunApprovalExchange(hostAddress, hostPort, requestText, replyBuffer);
}

// As for an empty request, a null one gets "Host Send Error"; then a null host address
// gets "Open Socket Error"; both before any socket call.
int Framed(const char* hostAddress, int hostPort, const char* requestText, char* replyBuffer) {
  if (replyBuffer == nullptr) return 0;
  if (requestText == nullptr) {
    WriteText(replyBuffer, zepra::hostlink::kFramedSendError);
    return 0;
  }
  if (hostAddress == nullptr) {
    WriteText(replyBuffer, zepra::hostlink::kFramedOpenError);
    return 0;
  }
  return zepra::hostlink::RunFramedExchange(hostAddress, hostPort, requestText, replyBuffer);
}

void TraceExchangeCall(ExportCall& call, const char* hostAddress, int hostPort,
                       const char* requestText, const char* replyBuffer) {
  if (!call.on()) return;
  call.Text("hostAddress", hostAddress).Number("hostPort", hostPort);
  call.Text("requestText", requestText).Pointer("replyBuffer", replyBuffer).Begin();
}

}  // namespace

extern "C" {

int ZEPRA_CALL DataProcess(const char* hostAddress, int hostPort, const char* requestText,
                           char* replyBuffer) noexcept {
  ExportCall call("DataProcess");
  TraceExchangeCall(call, hostAddress, hostPort, requestText, replyBuffer);
  return call.Returned(Approval(hostAddress, hostPort, requestText, replyBuffer));
}

int ZEPRA_CALL wDataProcess(const char* hostAddress, int hostPort, const char* requestText,
                            char* replyBuffer) noexcept {
  ExportCall call("wDataProcess");
  TraceExchangeCall(call, hostAddress, hostPort, requestText, replyBuffer);
  return call.Returned(Framed(hostAddress, hostPort, requestText, replyBuffer));
}

unsigned int ZEPRA_CALL PingHost(unsigned int echoAddress, unsigned int timeoutMs) noexcept {
  ExportCall call("PingHost");
  if (call.on()) call.Ipv4("echoAddress", echoAddress).Number("timeoutMs", timeoutMs).Begin();
  return call.Returned(zepra::hostlink::ProbeHost(echoAddress, timeoutMs));
}

}  // extern "C"
