// The reachability probe behind PingHost: one ICMP echo without data.
#pragma once

#include <cstdint>

#include "platform/icmp_api.h"

namespace zepra::hostlink {

// One echo reply record as the platform writes it: 28 bytes in a 32-bit process, 40 in a
// 64-bit one (the record holds a pointer to the reply data, and the pointer's alignment
// pads it).
inline constexpr std::uint32_t kEchoReplyRecordSize = sizeof(void*) == 8 ? 40 : 28;
// The reply area handed to the echo: one record and 8 bytes for an ICMP error message, the
// size an echo without data needs.
inline constexpr std::uint32_t kEchoReplyAreaSize = kEchoReplyRecordSize + 8;

// Opens an ICMP handle of `icmp` (the one part of the platform the probe uses, handed in by
// PingHost), sends one echo to echoAddress (IPv4, network byte order) waiting up to
// timeoutMs, closes the handle, and returns the platform's last-error code. Each step runs
// whatever the one before it gave; only the code tells what happened.
[[nodiscard]] std::uint32_t ProbeHost(platform::IcmpApi& icmp, std::uint32_t echoAddress,
                                      std::uint32_t timeoutMs);

}  // namespace zepra::hostlink
