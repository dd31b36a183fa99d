// Writing a block to a port, 100 ms after the call, piece by piece when the device takes
// only part of it at a time.
#include <algorithm>
#include <limits>

#include "platform/mutex.h"
#include "platform/platform.h"
#include "serial/block_io.h"
#include "serial/comm_error.h"
#include "serial/pending_operation.h"
#include "serial/port_table.h"
#include "trace/library_trace.h"

namespace zepra::serial {

WriteEnd WriteWhole(platform::WindowHandle window, platform::DeviceHandle device,
                    std::span<const unsigned char> data) {
  platform::SerialApi& serial = platform::Serial();
  platform::SystemApi& system = platform::System();
  const std::uint64_t start = system.NowMs();
  std::size_t written = 0;
  for (;;) {
    // One piece is at most what one WriteFile count can say.
    const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(
        data.size() - written, std::numeric_limits<std::uint32_t>::max()));
    std::uint32_t done = 0;
    if (!serial.StartWrite(device, data.data() + written, piece, &done)) {
      const platform::ErrorCode error = serial.LastError();
      if (error == platform::kErrorIoPending) {
        const PendingEnd end =
            AwaitPendingOperation(window, device, &platform::SerialApi::WaitWrite);
        if (!end.endedWell) return WriteEnd::kFailureShown;
        done = end.done;
      } else if (written == 0) {
        serial.ClearError(device, nullptr);
        return WriteEnd::kFailedAtOnce;
      } else {
        // The write has begun: its failure now ends it as a failed wait does.
        ReportCommError(window, device, error);
        return WriteEnd::kFailureShown;
      }
    }
    written += std::min(done, piece);
    // No progress means the device's own time-out ended the piece; past the time-out the
    // write is over whatever is left, as one Windows write would be.
    if (written >= data.size()) return WriteEnd::kWritten;
    if (done == 0 || system.NowMs() - start >= kWriteTimeoutMs) {
      trace::Note("serial write ended by the write time-out, part of the bytes unwritten");
      return WriteEnd::kWritten;
    }
  }
}

WriteEnd WriteTraced(platform::WindowHandle window, platform::DeviceHandle device, int port,
                     std::span<const unsigned char> data, trace::CheckCode check) {
  const WriteEnd end = WriteWhole(window, device, data);
  if (end == WriteEnd::kWritten) {
    trace::SerialMessage(port, trace::Direction::kSent, data.data(), data.size(), check);
  } else {
    trace::SerialWriteFailed(port, data.data(), data.size(), check,
                             end == WriteEnd::kFailedAtOnce);
  }
  return end;
}

int WriteCommBlock(platform::WindowHandle window, const unsigned char* data, int length,
                   int port) {
  // A negative length would be taken as some four billion bytes to send.
  if (!IsPortNumber(port) || length < 0) return 0;
  platform::MutexLock writing(Ports().WriteLock(port));
  const PortSlot slot = Ports().Lookup(port);
  if (slot.closing) return 0;
  platform::System().Sleep(kPauseBeforeWriteMs);
  const std::span block(data, static_cast<std::size_t>(length));
  return WriteResult(WriteTraced(window, slot.device, port, block, trace::CheckCode::kNone));
}

}  // namespace zepra::serial
