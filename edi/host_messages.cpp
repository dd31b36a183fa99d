// The messages of a file transfer on the host session.
#include "edi/host_messages.h"

#include "hostlink/host_session.h"

namespace zepra::edi {

// Sending, waiting and receiving share one global host session; a message that arrives stays in
// the global receive buffer for the caller to read.
bool SendMessage(const EdiMessage& message) {
  return hostlink::SendBlock(hostlink::HostSession, message.data(), kMessageSize) == 1;
}

HostMessageWait AwaitHostMessage() {
  // Waiting first lets callers tell a silent host from a failed receive.
  if (!hostlink::WaitForHost(kHostWaitSeconds)) return HostMessageWait::kTimedOut;
  if (hostlink::ReceiveBlock(hostlink::HostSession) != 1) return HostMessageWait::kFailed;
  return HostMessageWait::kArrived;
}

// Points into the shared buffer, not a copy: read it before the next await.
const unsigned char* LastHostMessage() { return hostlink::ReceiveBuffer.data(); }

HostSessionScope::~HostSessionScope() { hostlink::EndHostSession(); }

}  // namespace zepra::edi
