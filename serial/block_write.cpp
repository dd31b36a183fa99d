// Writing a block to a port, 100 ms after the call, piece by piece when the device takes
// only part of it at a time.
#include <algorithm>
#include <limits>

#include "platform/mutex.h"
#include "serial/block_io.h"
#include "serial/comm_error.h"
#include "serial/pending_operation.h"
#include "serial/port_table.h"
#include "trace/library_trace.h"

namespace zepra::serial {

WriteEnd WriteWhole(const SerialLink& link, platform::WindowHandle window,
                    platform::DeviceHandle device, std::span<const unsigned char> data) {
  platform::SerialApi& serial = link.devices;
  const std::uint64_t start = link.system.NowMs();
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
            AwaitPendingOperation(link, window, device, &platform::SerialApi::WaitWrite);
        if (!end.endedWell) return WriteEnd::kFailureShown;
        done = end.done;
      } else if (written == 0) {
        serial.ClearError(device, nullptr);
        return WriteEnd::kFailedAtOnce;
      } else {
        // The write has begun: its failure now ends it as a failed wait does.
        ReportCommError(link, window, device, error);
        return WriteEnd::kFailureShown;
      }
    }
    written += std::min(done, piece);
    // No progress means the device's own time-out ended the piece; past the time-out the
    // write is over whatever is left, as one Windows write would be.
    if (written >= data.size()) return WriteEnd::kWritten;
    if (done == 0 || link.system.NowMs() - start >= kWriteTimeoutMs) {
      trace::Note("serial write ended by the write time-out, part of the bytes unwritten");
      return WriteEnd::kWritten;
    }
  }
}

WriteEnd WriteTraced(const SerialLink& link, platform::WindowHandle window,
                     platform::DeviceHandle device, int port,
                     std::span<const unsigned char> data, trace::CheckCode check) {
  const WriteEnd end = WriteWhole(link, window, device, data);
  if (end == WriteEnd::kWritten) {
    trace::SerialMessage(port, trace::Direction::kSent, data.data(), data.size(), check);
  } else {
    trace::SerialWriteFailed(port, data.data(), data.size(), check,
                             end == WriteEnd::kFailedAtOnce);
  }
  return end;
}

WriteEnd WriteBlock(const SerialLink& link, platform::WindowHandle window,
                    std::span<const unsigned char> data, int port) {
  return WriteToPort(link, port, [&](platform::DeviceHandle device) {
    return WriteTraced(link, window, device, port, data, trace::CheckCode::kNone);
  });
}

}  // namespace zepra::serial
