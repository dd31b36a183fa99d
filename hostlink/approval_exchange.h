// The approval exchange behind DataProcess: request, reply up to its end byte, ACK, EOT.
#pragma once

#include "hostlink/exchange_failures.h"
#include "hostlink/host_exchange.h"

namespace zepra::hostlink {

inline constexpr int kReplyWaitSeconds = 15;  // for the reply to begin
inline constexpr int kEotWaitSeconds = 5;     // for the answer to the ACK to begin

using ApprovalEndListener = ExchangeEndListener<ApprovalFailure>;

// Sends requestText unchanged to the host and copies its reply (the message's bytes, no
// zero byte added) to replyBuffer (at least 1025 bytes) as soon as it is whole: the reply
// area is the exchange's to fill, and the copy stays even when the answer to the ACK then
// fails. Nothing when the host answered the ACK with EOT, else why it failed; `ended` is
// told which while the session is still open. Every pointer is the caller's to check: none
// may be null.
[[nodiscard]] ApprovalFailure RunApprovalExchange(HostLink link, const char* hostAddress,
                                                  int hostPort, const char* requestText,
                                                  char* replyBuffer,
                                                  ApprovalEndListener& ended);

}  // namespace zepra::hostlink
