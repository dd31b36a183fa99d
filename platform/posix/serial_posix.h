// POSIX backend of the serial devices: termios2 with the overlapped model of kernel32.
//
// Port COM<n> is the device named by the environment variable ZEPRA_COM<n>, else
// /dev/ttyS<n-1>. An open holds the device exclusively: TIOCEXCL keeps other processes
// out (except root), and an flock on the device keeps out every other open, root's too.
// Reads and writes are non-blocking; one that cannot finish at once is pending on the
// device's own read or write record, and Wait* ends it within the device's time-outs, as
// GetOverlappedResult would. A write that the device takes only in part completes with
// that part: the serial code above writes the rest. A call that a signal interrupts is
// made again, except close, which Linux never leaves open.
//
// serial_posix.cpp keeps the table of open devices and their settings; the reads, writes
// and waits are in serial_transfer_posix.cpp.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "platform/mutex.h"
#include "platform/posix/last_error.h"
#include "platform/serial_api.h"

namespace zepra::platform::posix {

using SerialError = LastErrorOf<struct SerialCalls>;

// The device path of a Windows device name "\\.\COM<n>" or "COM<n>"; empty for others.
std::string SerialDevicePath(const char* deviceName);

// A read or write that did not finish at once.
struct OverlappedRecord {
  bool pending = false;
  std::span<unsigned char> readInto;         // a read's buffer
  std::span<const unsigned char> writeFrom;  // a write's bytes
  std::uint32_t done = 0;
  std::chrono::steady_clock::time_point start;
};

// What the kernel has no place for, kept per open device as the driver of Windows does.
// The settings are guarded by the backend's lock; each record belongs to the one read or
// write in progress (and to Purge and Close, which the contract keeps apart from them).
struct OpenDevice {
  SerialState state;  // the DCB as last set; termios overlays its own fields on reads
  SerialTimeouts timeouts;
  OverlappedRecord read;
  OverlappedRecord write;
};

class PosixSerialApi final : public SerialApi {
 public:
  // serial_posix.cpp: the device table, its settings and its status.
  DeviceHandle Open(const char* deviceName) override;
  bool SetEventMask(DeviceHandle device, std::uint32_t mask) override;
  bool SetQueueSizes(DeviceHandle device, std::uint32_t input, std::uint32_t output) override;
  bool Purge(DeviceHandle device, std::uint32_t flags) override;
  bool SetTimeouts(DeviceHandle device, const SerialTimeouts& timeouts) override;
  bool GetState(DeviceHandle device, SerialState& state) override;
  int SetState(DeviceHandle device, const SerialState& state) override;
  bool ClearError(DeviceHandle device, std::uint32_t* inputQueued) override;
  bool EscapeFunction(DeviceHandle device, std::uint32_t function) override;
  bool Close(DeviceHandle device) override;
  ErrorCode LastError() override { return SerialError::Code(); }

  // serial_transfer_posix.cpp: the overlapped reads and writes, and the wait for input.
  bool StartRead(DeviceHandle device, void* buffer, std::uint32_t count,
                 std::uint32_t* bytesRead) override;
  bool StartWrite(DeviceHandle device, const void* data, std::uint32_t count,
                  std::uint32_t* bytesWritten) override;
  bool WaitRead(DeviceHandle device, std::uint32_t* bytesRead) override;
  bool WaitWrite(DeviceHandle device, std::uint32_t* bytesWritten) override;
  bool WaitForInput(DeviceHandle device, std::uint32_t milliseconds) override;

 private:
  // The open device; null (ERROR_INVALID_HANDLE) for others. FindLocked: guard_ is held.
  // Find takes it, for a read or write: the device's record stays in place until Close,
  // which does not overlap it; *timeouts (may be null) receives the device's time-outs.
  OpenDevice* FindLocked(DeviceHandle device);
  OpenDevice* Find(DeviceHandle device, SerialTimeouts* timeouts = nullptr);

  // StartRead and StartWrite: one `transfer` at once of the bytes of `pending`; when it
  // cannot finish at once, `pending` becomes the device's record `slot`.
  template <typename Transfer>
  bool Start(DeviceHandle device, OverlappedRecord OpenDevice::*slot, OverlappedRecord pending,
             std::uint32_t* done, Transfer transfer);
  // WaitRead and WaitWrite: `proceed` goes on with the operation pending on the record
  // `slot` until it ends, and gives the failure's code if it failed.
  using ContinueOperation = std::optional<ErrorCode> (*)(DeviceHandle, OverlappedRecord&,
                                                         const SerialTimeouts&);
  bool Wait(DeviceHandle device, OverlappedRecord OpenDevice::*slot, std::uint32_t* count,
            ContinueOperation proceed);

  Mutex guard_;  // guards devices_ and the settings of its entries
  std::map<DeviceHandle, OpenDevice> devices_;
};

}  // namespace zepra::platform::posix
