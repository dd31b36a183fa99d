// The approval exchange behind DataProcess: request, reply up to its end byte, ACK, EOT.
#pragma once

#include "hostlink/exchange_outcome.h"
#include "hostlink/host_exchange.h"

namespace zepra::hostlink {

inline constexpr int kReplyWaitSeconds = 15;  // for the reply to begin
inline constexpr int kEotWaitSeconds = 5;     // for the answer to the ACK to begin

// Sends requestText unchanged to the host and copies its reply (ReceiveLength bytes, no
// zero byte added) to replyBuffer (at least 1025 bytes). True when the host answered the
// ACK with EOT; false with the failure reply of MakeFailureReply in replyBuffer. A null
// replyBuffer is refused at once; a null host address or request fails before any socket
// call, as a connection or a send would ("XX03", "XX04"). `outcome`, when given, gets the
// outcome class of the result.
[[nodiscard]] bool RunApprovalExchange(HostLink link, const char* hostAddress, int hostPort,
                                       const char* requestText, char* replyBuffer,
                                       ExchangeOutcome* outcome = nullptr);

}  // namespace zepra::hostlink
