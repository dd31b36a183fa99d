// The failure reply of the approval exchange (made here, from the exchange's FailureCode): a
// 512-byte record or a bare text, chosen by the request's first bytes, written over the start
// of the caller's reply buffer.
#pragma once

#include "hostlink/exchange_failures.h"

namespace zepra::exports {

// Record layout (offsets into the 512 bytes).
inline constexpr int kFailureRecordSize = 512;
inline constexpr int kRequestEchoSize = 42;        // the request's header fields, echoed
inline constexpr int kRecordMarkOffset = 42;       // "RS"
inline constexpr int kShortRecordCodeOffset = 44;  // requests beginning "1" or "2"
inline constexpr int kShortRecordTextOffset = 60;
inline constexpr int kLongRecordCodeOffset = 75;  // requests beginning "30"
inline constexpr int kLongRecordTextOffset = 79;

// Writes the failure reply for `code` to the start of replyBuffer: the 512-byte record
// for requests beginning with "1", "2" or "30", the message text alone for any other.
// Nothing beyond those bytes is touched. Only the bytes the request really has are
// echoed (up to its zero byte, at most 42); the rest of the echo is zero. A null
// request gets the text alone; a null replyBuffer gets nothing.
void MakeFailureReply(const char* requestText, char* replyBuffer, hostlink::FailureCode code);

}  // namespace zepra::exports
