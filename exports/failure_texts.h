// The failure texts that the host exchanges' exports write into a caller's reply buffer: each
// view's size is the number of bytes written (no terminating zero byte unless the view holds
// it).
#pragma once

#include <string_view>

#include "hostlink/exchange_failures.h"

namespace zepra::exports {

// Message texts of the approval exchange's failure replies, by failure code.
inline constexpr std::string_view kSocketStartErrorText = "Socket Start Error.";
inline constexpr std::string_view kOpenSocketErrorText = "Open Socket Error.";
inline constexpr std::string_view kHostSendErrorText = "Host Send Error.";
inline constexpr std::string_view kReadFromHostErrorText = "Read From Host Error.";
// The one text written with its zero byte: 22 characters and the zero, 23 bytes.
inline constexpr std::string_view kReadFromHostTimeoutText{"Read From Host Timeout", 23};
inline constexpr std::string_view kHostAckSendErrorText = "Host ACK Send Error.";
inline constexpr std::string_view kReadEotErrorText = "Read EOT From Host Error.";

// Failure texts of the framed exchange.
inline constexpr std::string_view kFramedStartError = "Socket Start Error";
inline constexpr std::string_view kFramedOpenError = "Open Socket Error";
inline constexpr std::string_view kFramedTimeout = "wReadFromHost TimeOut";
inline constexpr std::string_view kFramedEnqError = "WAIT ENQ ERROR";
inline constexpr std::string_view kFramedSendError = "Host Send Error";
inline constexpr std::string_view kFramedReceiveError = "RECV_DATA ERROR";
inline constexpr std::string_view kFramedNakLimit = "CRC CHECK ERROR";
inline constexpr std::string_view kFramedCheckLimit = "CRC Check ERROR";

// The framed exchange's text for `error`.
constexpr std::string_view FramedFailureText(hostlink::FramedError error) {
  switch (error) {
    case hostlink::FramedError::kSocketStart:
      return kFramedStartError;
    case hostlink::FramedError::kOpenSocket:
      return kFramedOpenError;
    case hostlink::FramedError::kTimeout:
      return kFramedTimeout;
    case hostlink::FramedError::kNoEnq:
      return kFramedEnqError;
    case hostlink::FramedError::kHostSend:
      return kFramedSendError;
    case hostlink::FramedError::kReceive:
      return kFramedReceiveError;
    case hostlink::FramedError::kNakLimit:
      return kFramedNakLimit;
    case hostlink::FramedError::kCheckLimit:
      break;
  }
  return kFramedCheckLimit;
}

}  // namespace zepra::exports
