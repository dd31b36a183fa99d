// PortTable: the process-wide table of open serial ports, one slot per port 1 to 10, with
// the locks that let several threads use the serial functions at once.
//
// It outlives every call: OpenConnection leaves the port's device handle here for the
// reads, writes and the close that later calls (from any thread) make by port number.
//
// The slots are guarded, so any thread may look a port up at any time. Each port has a
// read lock and a write lock: one read (ReadCommBlock, ReadComm, VBReadComm) and one write
// (WriteCommBlock, VBWriteCommBlock, the ACK of VBReadComm) may run on a port at once; a
// second read or write on that port waits for the first. OpenConnection and
// CloseConnection of a port wait for each other through its connection lock. A close marks
// the port as closing, so that a reader waiting for input gives up, then takes the port's
// write and read locks: it ends the port only after the write and read in progress.
// Lock order: connection, write, read. No read or write holds two of them.
#pragma once

#include <array>

#include "platform/mutex.h"
#include "platform/serial_api.h"

namespace zepra::serial {

inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 10;

// Whether `port` has a slot. Every serial function refuses other numbers at once.
constexpr bool IsPortNumber(int port) { return port >= kFirstPort && port <= kLastPort; }

// What a call finds in a port's slot.
struct PortSlot {
  platform::DeviceHandle device = platform::kNoDevice;
  bool closing = false;  // a CloseConnection is under way: give up instead of waiting
};

class PortTable {
 public:
  // Every port argument here is 1 to 10.
  PortSlot Lookup(int port);
  // The device handle of an open port; kNoDevice when its slot is empty.
  platform::DeviceHandle Handle(int port) { return Lookup(port).device; }
  void Store(int port, platform::DeviceHandle device);
  // Marks the port as closing and returns its device.
  platform::DeviceHandle MarkClosing(int port);
  // Empties the slot and ends its closing.
  void Empty(int port);

  platform::Mutex& ReadLock(int port) { return SlotOf(port).readLock; }
  platform::Mutex& WriteLock(int port) { return SlotOf(port).writeLock; }
  platform::Mutex& ConnectionLock(int port) { return SlotOf(port).connectionLock; }

 private:
  struct Slot {
    PortSlot state;  // guarded by guard_
    platform::Mutex readLock;
    platform::Mutex writeLock;
    platform::Mutex connectionLock;
  };
  Slot& SlotOf(int port) { return slots_[static_cast<std::size_t>(port - kFirstPort)]; }

  platform::Mutex guard_;
  std::array<Slot, kLastPort - kFirstPort + 1> slots_{};
};

// The one table of the process: all slots empty when the library is loaded. Only the
// exports look it up; the serial functions get it in their SerialLink.
PortTable& Ports();

}  // namespace zepra::serial
