// Waiting for one ETX-terminated message on a port: poll, and block on the device while
// nothing arrives, up to an idle time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/system_api.h"
#include "serial/serial_link.h"

namespace zepra::serial {

// The message areas hold 1024 bytes, the ETX included.
inline constexpr std::size_t kMessageCapacity = 1024;
// Time that the readers wait while nothing arrives: what 30,000,000 and 300,000 status
// queries of 1 microsecond each took when the readers polled back to back.
inline constexpr std::uint32_t kReadCommIdleLimitMs = 30'000;
inline constexpr std::uint32_t kTerminalIdleLimitMs = 300;
// The longest single wait for input: a reader sees within this time that its port is
// being closed, whatever the platform does about waking it.
inline constexpr std::uint32_t kIdleWaitSliceMs = 50;
// The pause in place of a wait when the last wait did not block: it failed at once, or it
// reported input that the next poll did not get (a 0xFF, a failed read). Without it such
// a device would be polled back to back.
inline constexpr std::uint32_t kPauseAfterEmptyWakeMs = 1;

// Polls the port and stores the bytes in `area` until an ETX. While a poll gets nothing the
// reader blocks on the device (WaitForInput) and adds the time it spent to its idle time; a
// byte does not reset it. Once the idle time has reached idleLimitMs at an idle poll, the
// wait is given up. Returns the count with the ETX, or nullopt when given up, when the port
// is being closed, when its device has gone (serial/device_gone.h: at once, without waiting
// for the idle limit), or when area.size() bytes came without an ETX: the rest of such a
// message stays unread in the device's queue. port must be 1 to 10, and the caller holds
// its read lock.
[[nodiscard]] std::optional<std::size_t> CollectMessage(const SerialLink& link,
                                                        platform::WindowHandle window, int port,
                                                        std::span<unsigned char> area,
                                                        std::uint32_t idleLimitMs);

}  // namespace zepra::serial
