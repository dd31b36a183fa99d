// The host exchanges as DataProcess and wDataProcess run them (exports/hostlink_exports.cpp):
// the arguments checked first, the failure reply or text written from how the exchange
// ended (while its session is still open, so the trace shows it before the end), the
// outcome class told. Tests call these with a link of their own.
#pragma once

#include "hostlink/exchange_outcome.h"
#include "hostlink/host_exchange.h"

namespace zepra::exports {

// DataProcess's exchange: true when the host answered the ACK with EOT, with its reply in
// replyBuffer (at least 1025 bytes); false with the failure reply of MakeFailureReply
// there. A null replyBuffer is refused at once; a null host address or request fails
// before any socket call, as a connection or a send would ("XX03", "XX04").
[[nodiscard]] bool RunApproval(const hostlink::HostLink& link, const char* hostAddress,
                               int hostPort, const char* requestText, char* replyBuffer,
                               hostlink::ExchangeOutcome* outcome = nullptr);

// wDataProcess's exchange for requestText (1 to 1022 bytes before its zero byte): true with
// the host's reply frame in replyBuffer (at least 1025 bytes); false with one of the framed
// failure texts there. An empty, missing or too long request gets "Host Send Error", then
// a missing host address "Open Socket Error", both before any socket call; a null
// replyBuffer is refused at once.
[[nodiscard]] bool RunFramed(const hostlink::HostLink& link, const char* hostAddress,
                             int hostPort, const char* requestText, char* replyBuffer,
                             hostlink::ExchangeOutcome* outcome = nullptr);

}  // namespace zepra::exports
