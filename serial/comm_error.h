// The "<CE-%u>" message box of a serial read or write that fails once it has begun.
#pragma once

#include "platform/error_codes.h"
#include "platform/serial_api.h"
#include "platform/system_api.h"
#include "serial/serial_link.h"

namespace zepra::serial {

// Shows the "<CE-%u>" box for `code` (text and caption alike), owned by window, then
// clears the device's error state, so that the next read or write starts afresh.
void ReportCommError(const SerialLink& link, platform::WindowHandle window,
                     platform::DeviceHandle device, platform::ErrorCode code);

}  // namespace zepra::serial
