// PortTable: the process-wide table of open serial ports, one slot per port 1 to 10.
#pragma once

#include <array>

#include "platform/serial_api.h"

namespace zepra::serial {

inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 10;

// Whether `port` has a slot. Every serial function refuses other numbers at once.
constexpr bool IsPortNumber(int port) { return port >= kFirstPort && port <= kLastPort; }

class PortTable {
 public:
  // The device handle of an open port; kNoDevice when its slot is empty. port: 1 to 10.
  platform::DeviceHandle Handle(int port) const { return slots_[port - kFirstPort]; }
  void Store(int port, platform::DeviceHandle device) { slots_[port - kFirstPort] = device; }
  void Empty(int port) { slots_[port - kFirstPort] = platform::kNoDevice; }

 private:
  std::array<platform::DeviceHandle, kLastPort - kFirstPort + 1> slots_ = [] {
    std::array<platform::DeviceHandle, kLastPort - kFirstPort + 1> empty{};
    empty.fill(platform::kNoDevice);
    return empty;
  }();
};

// The one table of the process: all slots empty when the library is loaded.
PortTable& Ports();

}  // namespace zepra::serial
