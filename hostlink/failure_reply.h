// The failure reply of the approval exchange: a 512-byte record or a bare text, chosen by
// the request's first bytes, written over the start of the caller's reply buffer.
#pragma once

namespace zepra::hostlink {

// Why an approval exchange failed: the digit of its internal code "XXX<n>" and of the
// reply code "XX0<n>" the caller sees. There is no "XXX2".
enum class FailureCode : char {
  kSocketStart = '1',   // the socket library did not start
  kOpenSocket = '3',    // no socket, or both connection attempts failed
  kHostSend = '4',      // the request was not sent whole (or was empty)
  kReadFromHost = '5',  // the reply's receive failed, or the answer to ACK was not EOT
  kTimeout = '6',       // the reply or the answer to ACK did not begin in time
  kAckSend = '7',       // the ACK was not sent
  kReadEot = '8',       // the receive of the answer to ACK failed
};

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
void MakeFailureReply(const char* requestText, char* replyBuffer, FailureCode code);

}  // namespace zepra::hostlink
