// Why a host exchange failed, as the exchanges report it. The failure records and texts the
// caller sees are the exports' (exports/failure_reply.h, exports/failure_texts.h): the
// exchanges only say what happened.
#pragma once

#include <optional>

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

// Nothing when the host answered the ACK with EOT.
using ApprovalFailure = std::optional<FailureCode>;

// Why a framed exchange failed.
enum class FramedError {
  kSocketStart,  // the socket library did not start
  kOpenSocket,   // no socket, or both connection attempts failed
  kTimeout,      // the ENQ or a reply did not begin in time
  kNoEnq,        // the first message was not whole or was no ENQ
  kHostSend,     // the frame was not sent whole (or there was none to send)
  kReceive,      // a reply was not whole
  kNakLimit,     // the host refused the frame once more after three retries
  kCheckLimit,   // a reply failed its check once more after three retries
};

// Nothing when a reply frame passed its check.
using FramedFailure = std::optional<FramedError>;

// Told how an exchange ended, once, while its session is still open: what the export writes
// then (the failure reply) shows in the trace before the session's end.
template <typename Failure>
class ExchangeEndListener {
 public:
  virtual void Ended(const Failure& failure) = 0;

 protected:
  ~ExchangeEndListener() = default;
};

}  // namespace zepra::hostlink
