// Fake of the seam's serial area: scripted devices by name, with the bytes a terminal has
// sent (at once or at given times of the fake clock), what each read and write does, the
// state the device reports and the states it refuses. Every call is recorded on FakeCalls
// (and may be failed by its fault plan).
//
// Calls may come from several threads: the fake keeps its own lock around everything it
// touches, FakeCalls included, and notes as a collision any read or write started on a
// device while another one of its kind is in progress there, and any Close that comes
// while one is.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial_api.h"
#include "tests/support/fake_calls.h"

namespace zepra::testing {

// How one read or write goes.
struct FakeOperation {
  enum class Kind { kAtOnce, kFailAtOnce, kPending, kPendingThenFail };
  Kind kind = Kind::kAtOnce;
  platform::ErrorCode error = 0;     // reported by the two failing kinds
  int incompleteWaits = 0;           // waits answered kErrorIoIncomplete before the end
  std::uint32_t limit = 0xFFFFFFFF;  // the most bytes it moves (a device taking part)
  std::uint32_t waitMs = 0;          // time its wait takes on the fake clock
  bool held = false;  // its wait blocks until ReleaseHeld (the test's real threads)
};

// Bytes that reach the device's input queue once the fake clock is at `atMs`.
struct FakeArrival {
  std::uint64_t atMs;
  std::vector<unsigned char> bytes;
};

struct FakeDevice {
  // Script.
  std::deque<unsigned char> input;          // bytes received from the terminal
  std::deque<FakeArrival> arrivals;         // bytes still on their way, by time
  std::deque<FakeOperation> reads, writes;  // the next operations; kAtOnce when empty
  platform::SerialState reported;           // what GetState reports
  std::function<bool(const platform::SerialState&)> accepts =
      [](const platform::SerialState& state) {
        return state.byteSize >= 5 && state.byteSize <= 8;
      };
  platform::ErrorCode openError = 0;  // non-zero: Open fails with it
  // A wait for input with nothing there blocks until SetEventMask on the device (then
  // false, no time passed) or input, instead of passing its time on the clock; after
  // ReleaseHeld it passes its time again.
  bool holdIdleWaits = false;

  // What the library did.
  std::vector<unsigned char> output;  // bytes written
  std::vector<platform::SerialState> statesSet;
  std::vector<platform::SerialTimeouts> timeoutsSet;
  std::vector<std::uint32_t> eventMasks, purges, escapes;
  std::uint32_t inputQueueSize = 0, outputQueueSize = 0;
  int opens = 0;
  std::vector<std::string> collisions;  // calls that overlapped what they must not
  int heldNow = 0;                      // calls blocked in a held wait right now
};

// The fake's view of time: the fake clock of the test's system fake.
struct FakeSerialClock {
  std::function<std::uint64_t()> now = [] { return std::uint64_t{0}; };
  std::function<void(std::uint32_t)> pass = [](std::uint32_t) {};
};

class FakeSerial final : public platform::SerialApi {
 public:
  explicit FakeSerial(FakeCalls& calls, FakeSerialClock clock = {})
      : calls_(calls), clock_(std::move(clock)) {}

  // A device that Open finds under `name` ("\\.\COM3"); others do not exist.
  FakeDevice& AddDevice(const std::string& name) { return devices_[name]; }
  FakeDevice& Device(const std::string& name) { return devices_.at(name); }
  // Handles opened and not yet closed.
  std::vector<platform::DeviceHandle> OpenHandles() const;

  // For tests with threads: waits (at most timeoutMs of real time) until `condition`
  // holds, evaluated under the fake's lock after each change; false on time-out.
  bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);
  // Lets every held wait on the named device go on, now and from now on.
  void ReleaseHeld(const std::string& name);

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
  // Input waiting or arriving within the time: true, the clock moved on to the arrival;
  // else the clock moves on by `milliseconds` and the answer is false.
  bool WaitForInput(platform::DeviceHandle device, std::uint32_t milliseconds) override;
  platform::ErrorCode LastError() override { return lastError_; }

 private:
  // A read or write that did not complete at once.
  struct Pending {
    bool active = false;
    unsigned char* buffer = nullptr;
    const unsigned char* data = nullptr;
    std::uint32_t count = 0;
    FakeOperation operation;
  };
  struct OpenDevice {
    FakeDevice* device = nullptr;  // devices_ keeps it in place
    std::string name;
    Pending read, write;
    int maskChanges = 0;
    bool released = false;
  };
  using Lock = std::unique_lock<std::mutex>;

  // Records the call; false (with the code set) when it is planned to fail or the handle
  // is not open. *open receives the open device.
  bool Enter(std::string_view name, platform::DeviceHandle handle, std::string detail,
             OpenDevice** open);
  bool Refuse(platform::ErrorCode code);
  platform::DeviceHandle RefuseOpen(platform::ErrorCode code);
  // Moves the arrivals that are due by the fake clock into the input queue.
  void Deliver(FakeDevice& device);
  // StartRead / StartWrite: takes the device's next scripted operation from `script`; one
  // that pends is kept in `record` for its wait.
  bool Start(std::string_view name, std::deque<FakeOperation> FakeDevice::*script,
             Pending OpenDevice::*record, platform::DeviceHandle handle, Pending pending,
             std::uint32_t* done);
  bool Wait(Lock& lock, Pending OpenDevice::*record, std::string_view name,
            platform::DeviceHandle handle, std::uint32_t* count);
  std::uint32_t Transfer(FakeDevice& device, const Pending& pending);
  bool WaitChanged(Lock& lock, const std::function<bool()>& condition);

  FakeCalls& calls_;
  FakeSerialClock clock_;
  std::map<std::string, FakeDevice> devices_;
  std::map<platform::DeviceHandle, OpenDevice> open_;
  platform::DeviceHandle nextHandle_ = 0x100;
  mutable std::mutex guard_;
  std::condition_variable changed_;
  static thread_local platform::ErrorCode lastError_;
};

}  // namespace zepra::testing
