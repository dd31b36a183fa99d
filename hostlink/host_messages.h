// Every text the host link writes into a caller's buffer, with its exact byte count
// (the texts are written without a terminating zero byte unless the count includes it).
#pragma once

#include <string_view>

namespace zepra::hostlink {

// Message texts of the approval exchange's failure replies, by failure code.
inline constexpr std::string_view kSocketStartErrorText = "Socket Start Error.";     // 19
inline constexpr std::string_view kOpenSocketErrorText = "Open Socket Error.";       // 18
inline constexpr std::string_view kHostSendErrorText = "Host Send Error.";           // 16
inline constexpr std::string_view kReadFromHostErrorText = "Read From Host Error.";  // 21
// The one text written with its zero byte: 22 characters and the zero, 23 bytes.
inline constexpr std::string_view kReadFromHostTimeoutText{"Read From Host Timeout", 23};
inline constexpr std::string_view kHostAckSendErrorText = "Host ACK Send Error.";   // 20
inline constexpr std::string_view kReadEotErrorText = "Read EOT From Host Error.";  // 25

// Failure texts of the framed exchange.
inline constexpr std::string_view kFramedStartError = "Socket Start Error";  // 18
inline constexpr std::string_view kFramedOpenError = "Open Socket Error";    // 17
inline constexpr std::string_view kFramedTimeout = "wReadFromHost TimeOut";  // 21
inline constexpr std::string_view kFramedEnqError = "WAIT ENQ ERROR";        // 14
inline constexpr std::string_view kFramedSendError = "Host Send Error";      // 15
inline constexpr std::string_view kFramedReceiveError = "RECV_DATA ERROR";   // 15
inline constexpr std::string_view kFramedNakLimit = "CRC CHECK ERROR";       // 15
inline constexpr std::string_view kFramedCheckLimit = "CRC Check ERROR";     // 15

}  // namespace zepra::hostlink
