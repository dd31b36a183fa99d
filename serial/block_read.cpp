// Reading what a port has received: a block of the bytes waiting, one byte per poll, or
// one whole message (ReadComm).
#include <algorithm>
#include <climits>

#include "platform/mutex.h"
#include "serial/block_io.h"
#include "serial/device_gone.h"
#include "serial/message_wait.h"
#include "serial/pending_operation.h"
#include "serial/port_table.h"
#include "serial/serial_texts.h"
#include "trace/library_trace.h"

namespace zepra::serial {

std::size_t ReadWaiting(const SerialLink& link, platform::WindowHandle window,
                        platform::DeviceHandle device, std::span<unsigned char> buffer,
                        bool* deviceGone) {
  platform::SerialApi& serial = link.devices;
  // A failed status query counts as an empty queue; its code tells whether the device went.
  const auto statusFailed = [&] {
    if (deviceGone != nullptr && DeviceGone(serial.LastError())) *deviceGone = true;
    return std::size_t{0};
  };
  std::uint32_t queued = 0;
  if (!serial.ClearError(device, &queued)) return statusFailed();
  // Never more than the caller's maximum, nor more than the exported result can count.
  const std::size_t wanted = std::min(
      {buffer.size(), static_cast<std::size_t>(queued), static_cast<std::size_t>(INT_MAX)});
  if (wanted == 0) return 0;
  const auto count = static_cast<std::uint32_t>(wanted);

  std::uint32_t done = 0;
  if (!serial.StartRead(device, buffer.data(), count, &done)) {
    if (serial.LastError() != platform::kErrorIoPending) {
      if (!serial.ClearError(device, nullptr)) return statusFailed();
      return 0;
    }
    link.system.DebugText(kIoPendingText);
    // A failed wait has been shown to the user; the count it reported is the result.
    done = AwaitPendingOperation(link, window, device, &platform::SerialApi::WaitRead).done;
  }
  return std::min(done, count);  // a platform that claims more read no more
}

std::size_t ReadBlock(const SerialLink& link, platform::WindowHandle window,
                      std::span<unsigned char> buffer, int port) {
  if (!IsPortNumber(port)) return 0;
  platform::MutexLock reading(link.ports.ReadLock(port));
  const PortSlot slot = link.ports.Lookup(port);
  if (slot.closing) return 0;
  const std::size_t count = ReadWaiting(link, window, slot.device, buffer);
  if (count > 0) trace::SerialMessage(port, trace::Direction::kReceived, buffer.data(), count);
  return count;
}

std::optional<unsigned char> PollByte(const SerialLink& link, platform::WindowHandle window,
                                      platform::DeviceHandle device, bool* deviceGone) {
  unsigned char byte = 0;
  if (ReadWaiting(link, window, device, {&byte, 1}, deviceGone) == 0) return std::nullopt;
  return byte;
}

std::optional<std::size_t> ReadMessage(const SerialLink& link, platform::WindowHandle window,
                                       int port) {
  if (!IsPortNumber(port)) return std::nullopt;
  unsigned char message[kMessageCapacity] = {};
  platform::MutexLock reading(link.ports.ReadLock(port));
  return CollectMessage(link, window, port, message, kReadCommIdleLimitMs);
}

}  // namespace zepra::serial
