// The process-wide PortTable.
#include "serial/port_table.h"

namespace zepra::serial {

// Looks up and changes slots under the one guard_, so that a caller gets device and closing flag
// as a matching pair. Store leaves the flag alone; Empty resets both, which ends what MarkClosing
// began.
PortSlot PortTable::Lookup(int port) {
  platform::MutexLock hold(guard_);
  return SlotOf(port).state;
}

void PortTable::Store(int port, platform::DeviceHandle device) {
  platform::MutexLock hold(guard_);
  SlotOf(port).state.device = device;
}

platform::DeviceHandle PortTable::MarkClosing(int port) {
  platform::MutexLock hold(guard_);
  SlotOf(port).state.closing = true;
  return SlotOf(port).state.device;
}

void PortTable::Empty(int port) {
  platform::MutexLock hold(guard_);
  SlotOf(port).state = PortSlot{};
}

PortTable& Ports() {
  static PortTable table;
  return table;
}

}  // namespace zepra::serial
