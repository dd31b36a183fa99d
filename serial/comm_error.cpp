// The "<CE-%u>" message box of a serial read or write that fails once it has begun.
#include "serial/comm_error.h"

#include <cstdio>

#include "serial/serial_texts.h"

namespace zepra::serial {

void ReportCommError(const SerialLink& link, platform::WindowHandle window,
                     platform::DeviceHandle device, platform::ErrorCode code) {
  char text[24];
  std::snprintf(text, sizeof text, kCommErrorFormat, static_cast<unsigned>(code));
  link.system.ShowMessageBox(window, text, text, platform::kMessageBoxOk);
  link.devices.ClearError(device, nullptr);  // the box has told the user already
}

}  // namespace zepra::serial
