// Waiting for one ETX-terminated message on a port, poll by poll.
#pragma once

#include "platform/system_api.h"

namespace zepra::serial {

inline constexpr unsigned char kEtx = 0x03;
// The message areas hold 1024 bytes, the ETX included.
inline constexpr int kMessageCapacity = 1024;
// Idle polls that the readers allow, net of the bytes received.
inline constexpr int kReadCommIdleLimit = 30'000'000;
inline constexpr int kTerminalIdleLimit = 300'000;

// Polls ReadCommByte back to back and stores the bytes in area (`capacity` bytes) until
// an ETX. Each idle poll adds 1 to an idle counter and each byte takes 1 from it; once
// the counter is above idleLimit at an idle poll, the wait is given up. Returns the
// count with the ETX, or -1 when given up, or when `capacity` bytes came without an ETX:
// the rest of such a message stays unread in the device's queue. port must be 1 to 10.
int CollectMessage(platform::WindowHandle window, int port, unsigned char* area, int capacity,
                   int idleLimit);

// The exported ReadComm: waits for one message and returns its count with the ETX, or -1
// (the wait given up, a message longer than 1024 bytes, or a port outside 1 to 10). The
// message itself is not handed out.
int ReadComm(platform::WindowHandle window, int port);

}  // namespace zepra::serial
