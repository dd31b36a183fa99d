// Waiting for one ETX-terminated message on a port: poll, and block on the device while
// nothing arrives, up to an idle time.
#include "serial/message_wait.h"

#include <algorithm>

#include "platform/mutex.h"
#include "platform/platform.h"
#include "serial/block_io.h"
#include "serial/port_table.h"

namespace zepra::serial {

int CollectMessage(platform::WindowHandle window, int port, unsigned char* area,
                   std::size_t capacity, std::uint32_t idleLimitMs) {
  platform::SystemApi& system = platform::System();
  platform::SerialApi& serial = platform::Serial();
  std::size_t count = 0;
  std::uint64_t idleMs = 0;
  bool pauseNext = false;
  for (;;) {
    // Looked up at every poll: a port opened meanwhile is read from, one being closed ends
    // the wait.
    const PortSlot slot = Ports().Lookup(port);
    if (slot.closing) return -1;
    const int polled = PollByte(window, slot.device);
    if (polled != kNoByte) {
      area[count++] = static_cast<unsigned char>(polled);
      pauseNext = false;
      if (polled == kEtx) return static_cast<int>(count);
      if (count == capacity) return -1;
      continue;
    }
    if (idleMs >= idleLimitMs) return -1;
    const auto waitMs = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(idleLimitMs - idleMs, kIdleWaitSliceMs));
    const std::uint64_t start = system.NowMs();
    if (pauseNext) {
      system.Sleep(kPauseAfterEmptyWakeMs);
      pauseNext = false;
    } else {
      const bool ready = serial.WaitForInput(slot.device, waitMs);
      pauseNext = ready || system.NowMs() - start < waitMs;
    }
    idleMs += system.NowMs() - start;
  }
}

int ReadComm(platform::WindowHandle window, int port) {
  if (!IsPortNumber(port)) return -1;
  unsigned char message[kMessageCapacity] = {};
  platform::MutexLock reading(Ports().ReadLock(port));
  return CollectMessage(window, port, message, kMessageCapacity, kReadCommIdleLimitMs);
}

}  // namespace zepra::serial
