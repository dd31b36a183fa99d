// Exported entry points of the host transaction link.
#include "hostlink/approval_exchange.h"
#include "hostlink/framed_exchange.h"
#include "hostlink/host_probe.h"
#include "zepra.h"

extern "C" {

int ZEPRA_CALL DataProcess(const char* hostAddress, int hostPort, const char* requestText,
                           char* replyBuffer) {
  return zepra::hostlink::RunApprovalExchange(hostAddress, hostPort, requestText, replyBuffer);
}

int ZEPRA_CALL wDataProcess(const char* hostAddress, int hostPort, const char* requestText,
                            char* replyBuffer) {
  return zepra::hostlink::RunFramedExchange(hostAddress, hostPort, requestText, replyBuffer);
}

unsigned int ZEPRA_CALL PingHost(unsigned int echoAddress, unsigned int timeoutMs) {
  return zepra::hostlink::ProbeHost(echoAddress, timeoutMs);
}

}  // extern "C"
