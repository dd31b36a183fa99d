// The framed exchange behind wDataProcess: ENQ, the request framed with its CRC-16,
// ACK or NAK, at most three retries in all.
#pragma once

#include <string_view>

#include "hostlink/exchange_failures.h"
#include "hostlink/host_exchange.h"

namespace zepra::hostlink {

inline constexpr int kFramedWaitSeconds = 30;  // for every message to begin
inline constexpr int kFramedRetryLimit = 3;    // NAKs and failed checks together
inline constexpr int kLongestRequest = 1022;   // so that text and check fit 1024 bytes

using FramedEndListener = ExchangeEndListener<FramedFailure>;

// Runs the exchange for `request` (1 to 1022 bytes: the caller checks it, and that
// hostAddress and replyBuffer are not null). Nothing with the host's whole reply frame (the
// message's bytes, no zero byte added) in replyBuffer (at least 1025 bytes), else why it
// failed; `ended` is told which while the session is still open.
[[nodiscard]] FramedFailure RunFramedExchange(HostLink link, const char* hostAddress,
                                              int hostPort, std::string_view request,
                                              char* replyBuffer, FramedEndListener& ended);

}  // namespace zepra::hostlink
