// Writing a block to a port, 100 ms after the call.
#include "platform/platform.h"
#include "serial/block_io.h"
#include "serial/port_table.h"

namespace zepra::serial {
int WriteAndComplete(platform::WindowHandle window, platform::DeviceHandle device,
                     const unsigned char* data, std::uint32_t count) {
  platform::SerialApi& serial = platform::Serial();
  std::uint32_t done = 0;
  if (serial.StartWrite(device, data, count, &done)) return 1;
  if (serial.LastError() != platform::kErrorIoPending) {
    serial.ClearError(device, nullptr);
    return 0;
  }
  AwaitPendingOperation(window, device, &platform::SerialApi::WaitWrite);
  return 1;
}

int WriteCommBlock(platform::WindowHandle window, const unsigned char* data, int length,
                   int port) {
  // A negative length would be taken as some four billion bytes to send.
  if (!IsPortNumber(port) || length < 0) return 0;
  const platform::DeviceHandle device = Ports().Handle(port);
  platform::System().Sleep(kPauseBeforeWriteMs);
  return WriteAndComplete(window, device, data, static_cast<std::uint32_t>(length));
}

}  // namespace zepra::serial
