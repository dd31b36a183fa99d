// The end of a read or write that had to wait, and the message box when it failed.
#include <cstdio>

#include "platform/platform.h"
#include "serial/block_io.h"
#include "serial/serial_texts.h"

namespace zepra::serial {

void ReportCommError(platform::WindowHandle window, platform::DeviceHandle device,
                     platform::ErrorCode code) {
  char text[24];
  std::snprintf(text, sizeof text, kCommErrorFormat, static_cast<unsigned>(code));
  platform::System().ShowMessageBox(window, text, text, platform::kMessageBoxOk);
  platform::Serial().ClearError(device, nullptr);
}

bool AwaitPendingOperation(platform::WindowHandle window, platform::DeviceHandle device,
                           bool (platform::SerialApi::*wait)(platform::DeviceHandle,
                                                             std::uint32_t*),
                           std::uint32_t* done) {
  platform::SerialApi& serial = platform::Serial();
  *done = 0;
  while (!(serial.*wait)(device, done)) {
    const platform::ErrorCode error = serial.LastError();
    if (error == platform::kErrorIoIncomplete) continue;
    ReportCommError(window, device, error);
    return false;
  }
  return true;
}

}  // namespace zepra::serial
