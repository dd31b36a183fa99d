// Whether a failed call on an open port says that its device has gone: a USB serial
// adapter or a card reader pulled out at the counter.
#pragma once

#include "platform/error_codes.h"

namespace zepra::serial {

// The codes that a status query or a wait for input of a port gives once its device has
// gone, and never for a port that is merely quiet: what USB serial drivers of Windows
// report for a device pulled out (ERROR_BAD_COMMAND, ERROR_ACCESS_DENIED,
// ERROR_DEVICE_NOT_CONNECTED, ERROR_GEN_FAILURE), and what the POSIX backend reports for a
// line that has hung up or a device node without its device (EIO and POLLHUP as
// ERROR_IO_DEVICE, ENXIO and ENODEV as ERROR_FILE_NOT_FOUND). A port that is closed or was
// never opened gives ERROR_INVALID_HANDLE, which is none of these.
constexpr bool DeviceGone(platform::ErrorCode code) {
  switch (code) {
    case platform::kErrorFileNotFound:
    case platform::kErrorAccessDenied:
    case platform::kErrorBadCommand:
    case platform::kErrorGenFailure:
    case platform::kErrorIoDevice:
    case platform::kErrorDeviceNotConnected:
      return true;
    default:
      return false;
  }
}

}  // namespace zepra::serial
