// The framed exchange behind wDataProcess: ENQ, the request framed with its CRC-16,
// ACK or NAK, at most three retries in all.
#pragma once

#include "hostlink/exchange_outcome.h"
#include "hostlink/host_exchange.h"

namespace zepra::hostlink {

inline constexpr int kFramedWaitSeconds = 30;  // for every message to begin
inline constexpr int kFramedRetryLimit = 3;    // NAKs and failed checks together
inline constexpr int kLongestRequest = 1022;   // so that text and check fit 1024 bytes

// Runs the exchange for requestText (1 to 1022 bytes before its zero byte). True with the
// host's whole reply frame (ReceiveLength bytes, no zero byte added) in replyBuffer (at
// least 1025 bytes); false with one of the framed failure texts there. An empty, missing or
// too long request gets "Host Send Error", then a missing host address "Open Socket
// Error", both before any socket call; a null replyBuffer is refused at once. `outcome`,
// when given, gets the outcome class of the result.
[[nodiscard]] bool RunFramedExchange(HostLink link, const char* hostAddress, int hostPort,
                                     const char* requestText, char* replyBuffer,
                                     ExchangeOutcome* outcome = nullptr);

}  // namespace zepra::hostlink
