// The message box of a waited-for read or write that failed.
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

}  // namespace zepra::serial
