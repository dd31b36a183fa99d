// The end of a serial read or write that did not complete at once.
#pragma once

#include <cstdint>

#include "platform/serial_api.h"
#include "platform/system_api.h"
#include "serial/serial_link.h"

namespace zepra::serial {

// How a pending operation ended, with the count that its last wait reported.
struct [[nodiscard]] PendingEnd {
  bool endedWell;
  std::uint32_t done;
};

// Ends a read or write that Start* left pending, through `wait` (WaitRead or WaitWrite),
// waiting again while it is incomplete. A failure shows the "<CE-%u>" box for its code,
// owned by window, and clears the device's error state.
PendingEnd AwaitPendingOperation(const SerialLink& link, platform::WindowHandle window,
                                 platform::DeviceHandle device,
                                 bool (platform::SerialApi::*wait)(platform::DeviceHandle,
                                                                   std::uint32_t*));

}  // namespace zepra::serial
