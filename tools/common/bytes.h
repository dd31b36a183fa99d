// Byte strings of the tools, and the escaped text form in which users type them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zepra::tools {

using Bytes = std::string;  // any byte values, zero bytes included

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;
inline constexpr char kEot = 0x04;
inline constexpr char kEnq = 0x05;
inline constexpr char kAck = 0x06;
inline constexpr char kLf = 0x0A;
inline constexpr char kCr = 0x0D;
inline constexpr char kNak = 0x15;

// Text with C-like escapes to bytes: \xHH, \n, \r, \t, \\, and the names <STX> <ETX>
// <EOT> <ENQ> <ACK> <NAK> <CR> <LF>. Nullopt when an escape is malformed.
std::optional<Bytes> UnescapeText(std::string_view text);

// Hex digits (upper or lower case, spaces allowed between bytes) to bytes; nullopt when the
// text is not whole bytes of hex.
std::optional<Bytes> HexToBytes(std::string_view text);

// Bytes as upper-case hex digits, `separator` between bytes.
std::string BytesToHex(std::string_view bytes, std::string_view separator = "");

// The short name of a control byte ("ETX"), or empty when the byte has none.
std::string_view ControlName(unsigned char byte);

}  // namespace zepra::tools
