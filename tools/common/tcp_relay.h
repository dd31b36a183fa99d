// A tap on one TCP connection: the library's bytes go to the host and the host's to the
// library, unchanged and at once; both directions are reported as messages.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "tools/common/message_split.h"
#include "tools/common/tcp.h"

namespace zepra::tools {

// No byte either way for this long ends a relay: the library's longest wait is 30 s.
inline constexpr int kRelayIdleMs = 65000;
// A pause this long within a direction ends the message being collected.
inline constexpr int kRelayPauseMs = 300;

struct RelayReport {
  RelayLog::Report message;                      // each message, in the order it crossed
  std::function<void(const std::string&)> note;  // who closed, and why the relay ended
};

// A host that still holds its side open this long after the library closed is closed.
inline constexpr int kHostCloseAfterLibraryMs = 10000;

// Relays until both sides have ended their sending, or a side fails, or nothing moves for
// kRelayIdleMs, or `stop` is set. A side that ends its sending (a close, or a shutdown of
// its sending side) is passed on as a shutdown of the other's sending side, and the other
// direction goes on: a host that half-closes after its last message still gets what the
// library sends, as it would without the tap. Once the library has closed, the host has
// kHostCloseAfterLibraryMs to close as well. Both connections are closed on return.
void RelayConnection(TcpConnection& library, TcpConnection& host, StreamProtocol protocol,
                     const RelayReport& report, const std::atomic<bool>* stop = nullptr);

}  // namespace zepra::tools
