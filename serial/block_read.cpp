// Reading the bytes a port has received: as a block, or one byte per poll.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/mutex.h"
#include "platform/platform.h"
#include "serial/block_io.h"
#include "serial/port_table.h"
#include "serial/serial_texts.h"
#include "trace/library_trace.h"

namespace zepra::serial {

int ReadWaiting(platform::WindowHandle window, platform::DeviceHandle device,
                unsigned char* buffer, std::size_t maximum) {
  platform::SerialApi& serial = platform::Serial();
  std::uint32_t queued = 0;
  if (!serial.ClearError(device, &queued)) queued = 0;
  // Never more than the caller's maximum, nor more than the result can count.
  const std::size_t wanted =
      std::min({maximum, static_cast<std::size_t>(queued), static_cast<std::size_t>(INT_MAX)});
  if (wanted == 0) return 0;
  const auto count = static_cast<std::uint32_t>(wanted);

  std::uint32_t done = 0;
  if (!serial.StartRead(device, buffer, count, &done)) {
    if (serial.LastError() != platform::kErrorIoPending) {
      serial.ClearError(device, nullptr);
      return 0;
    }
    platform::System().DebugText(kIoPendingText);
    AwaitPendingOperation(window, device, &platform::SerialApi::WaitRead, &done);
  }
  return static_cast<int>(std::min(done, count));  // a platform that claims more read no more
}

int ReadCommBlock(platform::WindowHandle window, unsigned char* buffer, std::size_t maximum,
                  int port) {
  std::memset(buffer, 0, 4);
  if (!IsPortNumber(port)) return 0;
  platform::MutexLock reading(Ports().ReadLock(port));
  const PortSlot slot = Ports().Lookup(port);
  if (slot.closing) return 0;
  const int count = ReadWaiting(window, slot.device, buffer, maximum);
  if (count > 0) {
    trace::SerialMessage(port, trace::Direction::kReceived, buffer,
                         static_cast<std::size_t>(count));
  }
  return count;
}

int PollByte(platform::WindowHandle window, platform::DeviceHandle device) {
  unsigned char area[4] = {};
  if (ReadWaiting(window, device, area, 1) >= 1) return area[0];
  return kNothingRead;
}

int ReadCommByte(platform::WindowHandle window, int port) {
  if (!IsPortNumber(port)) return kNoByte;
  platform::MutexLock reading(Ports().ReadLock(port));
  const PortSlot slot = Ports().Lookup(port);
  if (slot.closing) return kNoByte;
  const int polled = PollByte(window, slot.device);
  return polled == kNothingRead ? kNoByte : polled;
}

}  // namespace zepra::serial
