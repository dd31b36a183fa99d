// Writing a block to a port, 100 ms after the call, piece by piece when the device takes
// only part of it at a time.
#include <algorithm>

#include "platform/mutex.h"
#include "platform/platform.h"
#include "serial/block_io.h"
#include "serial/port_table.h"
#include "trace/library_trace.h"

namespace zepra::serial {

int WriteAndComplete(platform::WindowHandle window, platform::DeviceHandle device,
                     const unsigned char* data, std::size_t count) {
  platform::SerialApi& serial = platform::Serial();
  platform::SystemApi& system = platform::System();
  const std::uint64_t start = system.NowMs();
  std::size_t written = 0;
  for (;;) {
    const auto piece = static_cast<std::uint32_t>(
        std::min<std::size_t>(count - written, std::size_t{0xFFFFFFFF}));
    std::uint32_t done = 0;
    if (!serial.StartWrite(device, data + written, piece, &done)) {
      const platform::ErrorCode error = serial.LastError();
      if (error == platform::kErrorIoPending) {
        if (!AwaitPendingOperation(window, device, &platform::SerialApi::WaitWrite, &done)) {
          return 1;  // shown to the user
        }
      } else if (written == 0) {
        serial.ClearError(device, nullptr);
        return 0;
      } else {
        // The write has begun: its failure now ends it as a failed wait does.
        ReportCommError(window, device, error);
        return 1;
      }
    }
    written += std::min(done, piece);
    // No progress means the device's own time-out ended the piece; past the time-out the
    // write is over whatever is left, as one Windows write would be.
    if (written >= count) return 1;
    if (done == 0 || system.NowMs() - start >= kWriteTimeoutMs) {
      trace::Note("serial write ended by the write time-out, part of the bytes unwritten");
      return 1;
    }
  }
}

int WriteCommBlock(platform::WindowHandle window, const unsigned char* data, int length,
                   int port) {
  // A negative length would be taken as some four billion bytes to send.
  if (!IsPortNumber(port) || length < 0) return 0;
  platform::MutexLock writing(Ports().WriteLock(port));
  const PortSlot slot = Ports().Lookup(port);
  if (slot.closing) return 0;
  platform::System().Sleep(kPauseBeforeWriteMs);
  trace::SerialMessage(port, trace::Direction::kSent, data, static_cast<std::size_t>(length));
  return WriteAndComplete(window, slot.device, data, static_cast<std::size_t>(length));
}

}  // namespace zepra::serial
