// The messages of a file transfer on the host session: sending one, awaiting the next.
#pragma once

#include "edi/edi_message.h"

namespace zepra::edi {

// Every wait for a host message to begin; its 1024 bytes then follow.
inline constexpr int kHostWaitSeconds = 30;

enum class HostMessageWait { kArrived, kTimedOut, kFailed };

// Sends one message whole on the session; false (the socket then closed) when not.
bool SendMessage(const EdiMessage& message);

// Waits up to 30 s for the host's next message and takes its 1024 bytes in. kTimedOut
// when none began in time (or the wait failed); kFailed when the receive failed (the
// socket then closed).
HostMessageWait AwaitHostMessage();

// The host message that AwaitHostMessage took in last: 1024 bytes.
const unsigned char* LastHostMessage();

// Ends the host session when it goes: for a session whose socket library has started.
class HostSessionScope {
 public:
  HostSessionScope() = default;
  ~HostSessionScope();
  HostSessionScope(const HostSessionScope&) = delete;
  HostSessionScope& operator=(const HostSessionScope&) = delete;
};

}  // namespace zepra::edi
