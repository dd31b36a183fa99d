// The reachability probe behind PingHost: one ICMP echo without data.
#pragma once

#include <cstdint>

namespace zepra::hostlink {

// The reply area handed to the echo: one 28-byte echo reply record and 8 bytes for an
// ICMP error message, the size an echo without data needs.
inline constexpr std::uint32_t kEchoReplyAreaSize = 36;

// Opens an ICMP handle, sends one echo to echoAddress (IPv4, network byte order) waiting
// up to timeoutMs, closes the handle, and returns the platform's last-error code. Each
// step runs whatever the one before it gave; only the code tells what happened.
std::uint32_t ProbeHost(std::uint32_t echoAddress, std::uint32_t timeoutMs);

}  // namespace zepra::hostlink
