// Whole messages with the terminal: Johab on the wire, KS X 1001 at the application.
#pragma once

#include "platform/system_api.h"

namespace zepra::serial {

// The longest message VBWriteCommBlock takes: its work area also holds the LRC byte.
inline constexpr int kLongestOutgoingMessage = 1023;

// Waits for one message up to its ETX (0.3 s idle at most), converts it from Johab to
// KS X 1001 into target (as many bytes as were received, no terminator), and acknowledges
// it with ACK. Returns the count with the ETX; -1, with target untouched and nothing sent,
// when the wait is given up, when 1024 bytes came without an ETX, when the port is being
// closed, when its device has gone, or for a port outside 1 to 10.
int VBReadComm(platform::WindowHandle window, int port, unsigned char* target);

// Pauses 100 ms, converts length bytes from KS X 1001 to Johab and writes them followed
// by their LRC (length + 1 bytes). Returns 1 when written, or when a write that had to
// wait failed (shown in the "<CE-%u>" box); 0 when it failed at once, or, with nothing
// written, for a length outside 0 to 1023, a port outside 1 to 10 or a port being closed.
int VBWriteCommBlock(platform::WindowHandle window, const unsigned char* data, int length,
                     int port);

}  // namespace zepra::serial
