// Reading the bytes a port has received: as a block, or one byte per poll.
#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "serial/block_io.h"
#include "serial/port_table.h"
#include "serial/serial_texts.h"

namespace zepra::serial {

int ReadCommBlock(platform::WindowHandle window, unsigned char* buffer, std::uint32_t maximum,
                  int port) {
  std::memset(buffer, 0, 4);
  if (!IsPortNumber(port)) return 0;
  platform::SerialApi& serial = platform::Serial();
  const platform::DeviceHandle device = Ports().Handle(port);

  std::uint32_t queued = 0;
  if (!serial.ClearError(device, &queued)) queued = 0;
  const std::uint32_t count = std::min(maximum, queued);
  if (count == 0) return 0;

  std::uint32_t done = 0;
  if (serial.StartRead(device, buffer, count, &done)) return static_cast<int>(done);
  if (serial.LastError() != platform::kErrorIoPending) {
    serial.ClearError(device, nullptr);
    return 0;
  }
  platform::System().DebugText(kIoPendingText);
  return static_cast<int>(
      AwaitPendingOperation(window, device, &platform::SerialApi::WaitRead));
}

int ReadCommByte(platform::WindowHandle window, int port) {
  unsigned char area[4];
  if (ReadCommBlock(window, area, 1, port) >= 1) return area[0];
  return kNoByte;
}

}  // namespace zepra::serial
