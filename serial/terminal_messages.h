// Whole messages with the terminal: Johab on the wire, KS X 1001 at the application.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "platform/system_api.h"
#include "serial/block_io.h"
#include "serial/message_wait.h"
#include "serial/serial_link.h"

namespace zepra::serial {

// The longest message a terminal message write takes: its work area also holds the LRC.
inline constexpr int kLongestOutgoingMessage = 1023;

// Waits for one message up to its ETX (0.3 s idle at most), converts it from Johab to
// KS X 1001 into target (room for up to 1024 bytes: as many as were received, no terminator),
// and acknowledges it with ACK. Returns the count with the ETX; nothing, with target untouched
// and nothing sent, when the wait is given up, when 1024 bytes came without an ETX, when the
// port is being closed, when its device has gone, or for a port outside 1 to 10.
[[nodiscard]] std::optional<std::size_t> ReadTerminalMessage(const SerialLink& link,
                                                             platform::WindowHandle window,
                                                             int port, unsigned char* target);

// Pauses 100 ms, converts `message` (at most kLongestOutgoingMessage bytes) from KS X 1001
// to Johab and writes it followed by its LRC (one byte more). kRefused, with nothing
// written, for a port outside 1 to 10 or a port being closed.
WriteEnd WriteTerminalMessage(const SerialLink& link, platform::WindowHandle window,
                              std::span<const unsigned char> message, int port);

}  // namespace zepra::serial
