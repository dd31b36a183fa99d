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

// Relays until the library closes (the host's side is closed then too), or a side fails,
// or nothing moves for kRelayIdleMs, or `stop` is set. When the host closes first, the
// library reads the end of the stream, as it would from the host itself, and the relay
// goes on until the library closes. Both connections are closed on return.
void RelayConnection(TcpConnection& library, TcpConnection& host, StreamProtocol protocol,
                     const RelayReport& report, const std::atomic<bool>* stop = nullptr);

}  // namespace zepra::tools
