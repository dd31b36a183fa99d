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

// How one side's sending ended: an orderly close (or shutdown of its sending side), or a
// reset (or a broken connection).
enum class SideEnd { kClosed, kReset };

struct RelayReport {
  RelayLog::Report message;                      // each message, in the order it crossed
  std::function<void(const std::string&)> note;  // who closed, and why the relay ended
  // Optional: the sending of the side that sends in `direction` ended (the tap passes it on
  // to the other side as the same), for a capture of the conversation.
  std::function<void(Direction, SideEnd)> ended;
};

// A host that still holds its side open this long after the library closed is closed.
inline constexpr int kHostCloseAfterLibraryMs = 10000;

// Relays until both sides have ended their sending, or a side fails, or nothing moves for
// kRelayIdleMs, or `stop` is set. A side that ends its sending (a close, or a shutdown of
// its sending side) is passed on as a shutdown of the other's sending side, and the other
// direction goes on: a host that half-closes after its last message still gets what the
// library sends, as it would without the tap. A side that resets the connection (or whose
// connection breaks) has the other's reset: the library ends a failed exchange with a
// reset so that nothing it sent and the host has not yet received reaches the host later,
// and through the tap the same holds. Once the library has closed, the host has
// kHostCloseAfterLibraryMs to close as well. Both connections are closed on return.
void RelayConnection(TcpConnection& library, TcpConnection& host, StreamProtocol protocol,
                     const RelayReport& report, const std::atomic<bool>* stop = nullptr);

}  // namespace zepra::tools
