// The end of a serial read or write that did not complete at once.
#include "serial/pending_operation.h"

#include "serial/comm_error.h"

namespace zepra::serial {

PendingEnd AwaitPendingOperation(const SerialLink& link, platform::WindowHandle window,
                                 platform::DeviceHandle device,
                                 bool (platform::SerialApi::*wait)(platform::DeviceHandle,
                                                                   std::uint32_t*)) {
  platform::SerialApi& serial = link.devices;
  std::uint32_t done = 0;
  while (!(serial.*wait)(device, &done)) {
    const platform::ErrorCode error = serial.LastError();
    if (error == platform::kErrorIoIncomplete) continue;
    ReportCommError(link, window, device, error);
    return {false, done};
  }
  return {true, done};
}

}  // namespace zepra::serial
