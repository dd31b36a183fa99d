// HostState: what the host link keeps from one call to the next, once per process. It
// outlives every exchange because the exchanges must see one another: the exports may be
// called from several threads, and the approval, framed and settlement exchanges all take
// the one lock below, so that a second waits for the first; the last message received stays
// until the next receive completes (a receive that fails leaves it as it was). The exports
// own the process's one (exports/platform_host_link.cpp); a test hands in its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/mutex.h"
#include "platform/socket_api.h"

namespace zepra::hostlink {

inline constexpr int kReceiveBufferSize = 1025;  // a 1024-byte message and one more byte

struct HostState {
  // Held by each host exchange from its start to its end.
  platform::Mutex exchangeLock;
  // The socket of the exchange running now; platform::kNoSocket (-1) between exchanges.
  platform::SocketHandle session = platform::kNoSocket;
  // Every completed receive: all 1025 bytes cleared, then the message at the start.
  std::array<unsigned char, kReceiveBufferSize> receiveBuffer{};
  // Bytes of the last completed message in receiveBuffer (1 to 1025).
  std::int32_t receiveLength = 0;

  // The message of the last completed receive: receiveBuffer's first receiveLength bytes.
  [[nodiscard]] std::span<const unsigned char> Message() const {
    return std::span<const unsigned char>(receiveBuffer)
        .first(static_cast<std::size_t>(receiveLength));
  }
};

}  // namespace zepra::hostlink
