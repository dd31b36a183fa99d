// Fake of the seam's serial area: scripted devices by name, with the bytes a terminal has
// sent, what each read and write does, the state the device reports and the states it
// refuses. Every call is recorded on FakeCalls (and may be failed by its fault plan).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/serial_api.h"
#include "tests/support/fake_calls.h"

namespace zepra::testing {

// How one read or write goes.
struct FakeOperation {
  enum class Kind { kAtOnce, kFailAtOnce, kPending, kPendingThenFail };
  Kind kind = Kind::kAtOnce;
  platform::ErrorCode error = 0;  // reported by the two failing kinds
  int incompleteWaits = 0;        // waits answered kErrorIoIncomplete before the end
};

struct FakeDevice {
  // Script.
  std::deque<unsigned char> input;          // bytes received from the terminal
  std::deque<FakeOperation> reads, writes;  // the next operations; kAtOnce when empty
  platform::SerialState reported;           // what GetState reports
  std::function<bool(const platform::SerialState&)> accepts =
      [](const platform::SerialState& state) {
        return state.byteSize >= 5 && state.byteSize <= 8;
      };
  platform::ErrorCode openError = 0;  // non-zero: Open fails with it

  // What the library did.
  std::vector<unsigned char> output;  // bytes written
  std::vector<platform::SerialState> statesSet;
  std::vector<platform::SerialTimeouts> timeoutsSet;
  std::vector<std::uint32_t> eventMasks, purges, escapes;
  std::uint32_t inputQueueSize = 0, outputQueueSize = 0;
  int opens = 0;
};

class FakeSerial final : public platform::SerialApi {
 public:
  explicit FakeSerial(FakeCalls& calls) : calls_(calls) {}

  // A device that Open finds under `name` ("\\.\COM3"); others do not exist.
  FakeDevice& AddDevice(const std::string& name) { return devices_[name]; }
  FakeDevice& Device(const std::string& name) { return devices_.at(name); }
  // Handles opened and not yet closed.
  std::vector<platform::DeviceHandle> OpenHandles() const;

  // Status queries (ClearError) that succeed are then only counted, not recorded, so
  // that millions of idle polls stay cheap.
  void QuietStatusQueries() { quietStatus_ = true; }
  long long statusQueries() const { return statusQueries_; }

  // The code a call failed by the fault plan reports.
  platform::ErrorCode plannedFailureCode = platform::kErrorGenFailure;

  platform::DeviceHandle Open(const char* deviceName) override;
  bool SetEventMask(platform::DeviceHandle device, std::uint32_t mask) override;
  bool SetQueueSizes(platform::DeviceHandle device, std::uint32_t input,
                     std::uint32_t output) override;
  bool Purge(platform::DeviceHandle device, std::uint32_t flags) override;
  bool SetTimeouts(platform::DeviceHandle device,
                   const platform::SerialTimeouts& timeouts) override;
  bool GetState(platform::DeviceHandle device, platform::SerialState& state) override;
  int SetState(platform::DeviceHandle device, const platform::SerialState& state) override;
  bool ClearError(platform::DeviceHandle device, std::uint32_t* inputQueued) override;
  bool EscapeFunction(platform::DeviceHandle device, std::uint32_t function) override;
  bool Close(platform::DeviceHandle device) override;
  bool StartRead(platform::DeviceHandle device, void* buffer, std::uint32_t count,
                 std::uint32_t* bytesRead) override;
  bool StartWrite(platform::DeviceHandle device, const void* data, std::uint32_t count,
                  std::uint32_t* bytesWritten) override;
  bool WaitRead(platform::DeviceHandle device, std::uint32_t* bytesRead) override;
  bool WaitWrite(platform::DeviceHandle device, std::uint32_t* bytesWritten) override;
  platform::ErrorCode LastError() override { return lastError_; }

 private:
  struct Pending {
    bool active = false;
    platform::DeviceHandle device = platform::kNoDevice;
    unsigned char* buffer = nullptr;
    const unsigned char* data = nullptr;
    std::uint32_t count = 0;
    FakeOperation operation;
  };

  // Records the call; false (with the code set) when it is planned to fail or the handle
  // is not open. *device receives the open device.
  bool Enter(std::string_view name, platform::DeviceHandle handle, std::string detail,
             FakeDevice** device);
  bool Refuse(platform::ErrorCode code);
  platform::DeviceHandle RefuseOpen(platform::ErrorCode code);
  // StartRead / StartWrite: takes the device's next scripted operation from `script`; one
  // that pends is kept in `record` for its wait.
  bool Start(std::string_view name, std::deque<FakeOperation> FakeDevice::*script,
             Pending& record, Pending pending, std::uint32_t* done);
  bool Wait(Pending& pending, std::string_view name, platform::DeviceHandle handle,
            std::uint32_t* count);
  static std::uint32_t Transfer(FakeDevice& device, const Pending& pending);

  FakeCalls& calls_;
  std::map<std::string, FakeDevice> devices_;
  std::map<platform::DeviceHandle, FakeDevice*> open_;  // devices_ keeps them in place
  platform::DeviceHandle nextHandle_ = 0x100;
  Pending read_, write_;
  platform::ErrorCode lastError_ = 0;
  bool quietStatus_ = false;
  long long statusQueries_ = 0;
};

}  // namespace zepra::testing
