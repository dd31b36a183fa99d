// Fake of the seam's serial area.
#include "tests/support/fake_serial.h"

#include <algorithm>
#include <chrono>

namespace zepra::testing {

using platform::DeviceHandle;
using platform::ErrorCode;

namespace {

// The longest a held call blocks, so that a test that never releases it still ends.
constexpr auto kHeldAtMost = std::chrono::seconds(10);

}  // namespace

// Simulates serial devices behind one mutex. Open ties a handle to a scripted device, StartRead
// and StartWrite take the next scripted operation, and WaitRead and WaitWrite complete one left
// pending, while clock_ decides when arrivals reach the input. A held wait gives up the mutex
// while it blocks, so another thread can call in and release it. The error code is kept per
// thread, like the Windows last error, so a failure on one thread does not disturb what another
// reads.
thread_local ErrorCode FakeSerial::lastError_ = 0;

std::vector<DeviceHandle> FakeSerial::OpenHandles() const {
  const std::lock_guard<std::mutex> hold(guard_);
  std::vector<DeviceHandle> handles;
  for (const auto& [handle, open] : open_) handles.push_back(handle);
  return handles;
}

bool FakeSerial::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  // Not every change notifies (bytes taken, say): the condition is also looked at each
  // millisecond.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition runs with guard_ held, so it must not call methods that lock it again, such as
  // OpenHandles. The deadline is real time, not clock_.
  Lock lock(guard_);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    changed_.wait_for(lock, std::chrono::milliseconds(1));
  }
  return true;
}

void FakeSerial::ReleaseHeld(const std::string& name) {
  {
    const std::lock_guard<std::mutex> hold(guard_);
    for (auto& [handle, open] : open_) {
      // The flag stays set for as long as the handle is open, so its later waits do not block
      // either; a new Open starts unreleased.
      if (open.name == name) open.released = true;
    }
  }
  changed_.notify_all();
}

// Notifies first, so that a thread in WaitUntil can see the raised heldNow, then gives up the lock
// while waiting. The callers ignore a false result and look at the state again, so a held transfer
// goes on after the time limit as if released.
bool FakeSerial::WaitChanged(Lock& lock, const std::function<bool()>& condition) {
  changed_.notify_all();
  return changed_.wait_for(lock, kHeldAtMost, condition);
}

bool FakeSerial::Refuse(ErrorCode code) {
  lastError_ = code;
  return false;
}

DeviceHandle FakeSerial::RefuseOpen(ErrorCode code) {
  lastError_ = code;
  return platform::kNoDevice;
}

// Call with guard_ held. A planned fault is judged before the handle, so it gives
// plannedFailureCode even for a closed one. `open` is set on success only.
bool FakeSerial::Enter(std::string_view name, DeviceHandle handle, std::string detail,
                       OpenDevice** open) {
  if (calls_.Record(name, std::move(detail))) return Refuse(plannedFailureCode);
  const auto found = open_.find(handle);
  if (found == open_.end()) return Refuse(platform::kErrorInvalidHandle);
  *open = &found->second;
  return true;
}

void FakeSerial::Deliver(FakeDevice& device) {
  const std::uint64_t now = clock_.now();
  // Only the front is looked at, so arrivals must be queued in time order: one due at 50 behind
  // one due at 100 comes in at 100.
  while (!device.arrivals.empty() && device.arrivals.front().atMs <= now) {
    const auto& bytes = device.arrivals.front().bytes;
    device.input.insert(device.input.end(), bytes.begin(), bytes.end());
    device.arrivals.pop_front();
  }
}

DeviceHandle FakeSerial::Open(const char* deviceName) {
  const std::lock_guard<std::mutex> hold(guard_);
  if (calls_.Record("Serial.Open", deviceName)) return RefuseOpen(plannedFailureCode);
  const auto found = devices_.find(deviceName);
  if (found == devices_.end()) return RefuseOpen(platform::kErrorFileNotFound);
  if (found->second.openError != 0) return RefuseOpen(found->second.openError);
  for (const auto& [handle, open] : open_) {
    // A device has one open handle at a time, as a COM port cannot be shared; it can be opened
    // again after Close.
    if (open.device == &found->second) return RefuseOpen(platform::kErrorAccessDenied);
  }
  ++found->second.opens;
  open_[nextHandle_] = OpenDevice{&found->second, found->first, {}, {}, 0, false};
  return nextHandle_++;
}

bool FakeSerial::SetEventMask(DeviceHandle handle, std::uint32_t mask) {
  {
    const std::lock_guard<std::mutex> hold(guard_);
    OpenDevice* open = nullptr;
    if (!Enter("Serial.SetEventMask", handle, std::to_string(mask), &open)) return false;
    open->device->eventMasks.push_back(mask);
    // A count rather than a flag: a waiter compares it with the value it started from, so setting
    // the same mask again also ends the wait.
    ++open->maskChanges;
  }
  changed_.notify_all();  // ends a held wait for input, as SetCommMask ends WaitCommEvent
  return true;
}

bool FakeSerial::SetQueueSizes(DeviceHandle handle, std::uint32_t input, std::uint32_t output) {
  const std::lock_guard<std::mutex> hold(guard_);
  OpenDevice* open = nullptr;
  if (!Enter("Serial.SetQueueSizes", handle,
             std::to_string(input) + "," + std::to_string(output), &open)) {
    return false;
  }
  open->device->inputQueueSize = input;
  open->device->outputQueueSize = output;
  return true;
}

bool FakeSerial::Purge(DeviceHandle handle, std::uint32_t flags) {
  const std::lock_guard<std::mutex> hold(guard_);
  OpenDevice* open = nullptr;
  if (!Enter("Serial.Purge", handle, std::to_string(flags), &open)) return false;
  open->device->purges.push_back(flags);
  // Clears only what has been delivered; entries still in arrivals are kept.
  if ((flags & platform::kPurgeRxClear) != 0) open->device->input.clear();
  return true;
}

bool FakeSerial::SetTimeouts(DeviceHandle handle, const platform::SerialTimeouts& timeouts) {
  const std::lock_guard<std::mutex> hold(guard_);
  OpenDevice* open = nullptr;
  if (!Enter("Serial.SetTimeouts", handle, {}, &open)) return false;
  open->device->timeoutsSet.push_back(timeouts);
  return true;
}

bool FakeSerial::GetState(DeviceHandle handle, platform::SerialState& state) {
  const std::lock_guard<std::mutex> hold(guard_);
  OpenDevice* open = nullptr;
  if (!Enter("Serial.GetState", handle, {}, &open)) return false;
  state = open->device->reported;
  return true;
}

int FakeSerial::SetState(DeviceHandle handle, const platform::SerialState& state) {
  const std::lock_guard<std::mutex> hold(guard_);
  OpenDevice* open = nullptr;
  if (!Enter("Serial.SetState", handle, {}, &open)) return 0;
  // A refused state is not logged and leaves `reported` alone, so GetState goes on giving the last
  // accepted one.
  if (!open->device->accepts(state)) {
    Refuse(platform::kErrorInvalidParameter);
    return 0;
  }
  open->device->statesSet.push_back(state);
  open->device->reported = state;
  return 1;
}

bool FakeSerial::ClearError(DeviceHandle handle, std::uint32_t* inputQueued) {
  const std::lock_guard<std::mutex> hold(guard_);
  OpenDevice* open = nullptr;
  if (!Enter("Serial.ClearError", handle, {}, &open)) return false;
  // Brings in what is due by now, so that the count below includes it.
  Deliver(*open->device);
  if (inputQueued != nullptr) {
    *inputQueued = static_cast<std::uint32_t>(open->device->input.size());
  }
  return true;
}

bool FakeSerial::EscapeFunction(DeviceHandle handle, std::uint32_t function) {
  const std::lock_guard<std::mutex> hold(guard_);
  OpenDevice* open = nullptr;
  if (!Enter("Serial.EscapeFunction", handle, std::to_string(function), &open)) return false;
  open->device->escapes.push_back(function);
  return true;
}

bool FakeSerial::Close(DeviceHandle handle) {
  const std::lock_guard<std::mutex> hold(guard_);
  // A planned failure is reported, but the handle is released all the same, as
  // CloseHandle has nothing to hold on to after a failure either.
  const bool planned = calls_.Record("Serial.Close");
  const auto found = open_.find(handle);
  if (found == open_.end()) return Refuse(platform::kErrorInvalidHandle);
  // Noted for the test to find rather than refused: the close still goes through. heldNow also
  // covers a thread blocked in WaitForInput, which has no active record.
  if (found->second.read.active || found->second.write.active ||
      found->second.device->heldNow > 0) {
    found->second.device->collisions.push_back("Close while an operation is in progress");
  }
  open_.erase(found);
  return planned ? Refuse(plannedFailureCode) : true;
}

std::uint32_t FakeSerial::Transfer(FakeDevice& device, const Pending& pending) {
  // A read of 100 with limit 10 and 4 bytes queued gives 4. A write has no queue to run short, so
  // the limit alone can shorten it.
  const std::uint32_t count = std::min(pending.count, pending.operation.limit);
  if (pending.buffer != nullptr) {
    Deliver(device);
    const auto taken =
        std::min<std::uint32_t>(count, static_cast<std::uint32_t>(device.input.size()));
    std::copy_n(device.input.begin(), taken, pending.buffer);
    device.input.erase(device.input.begin(), device.input.begin() + taken);
    return taken;
  }
  device.output.insert(device.output.end(), pending.data, pending.data + count);
  return count;
}

// Reads and writes share this code: `script` picks the device's list of operations and `record`
// the handle's slot for the one in progress.
bool FakeSerial::Start(std::string_view name, std::deque<FakeOperation> FakeDevice::*script,
                       Pending OpenDevice::*record, DeviceHandle handle, Pending pending,
                       std::uint32_t* done) {
  const std::lock_guard<std::mutex> hold(guard_);
  *done = 0;
  OpenDevice* open = nullptr;
  if (!Enter(name, handle, std::to_string(pending.count), &open)) return false;
  // The overlap is only noted; if the new operation stays pending, it replaces the old record.
  if ((open->*record).active) {
    open->device->collisions.push_back(std::string(name) + " while another is in progress");
  }
  std::deque<FakeOperation>& operations = open->device->*script;
  // With the script used up, the operation that `pending` was built with stands.
  if (!operations.empty()) {
    pending.operation = operations.front();
    operations.pop_front();
  }
  switch (pending.operation.kind) {
    case FakeOperation::Kind::kAtOnce:
      *done = Transfer(*open->device, pending);
      return true;
    case FakeOperation::Kind::kFailAtOnce:
      return Refuse(pending.operation.error);
    default:
      // Nothing is transferred yet, and only the pointers are kept, so the caller's buffer must
      // stay valid until the wait that completes the operation.
      open->*record = pending;
      return Refuse(platform::kErrorIoPending);
  }
}

bool FakeSerial::StartRead(DeviceHandle handle, void* buffer, std::uint32_t count,
                           std::uint32_t* bytesRead) {
  return Start("Serial.StartRead", &FakeDevice::reads, &OpenDevice::read, handle,
               {true, static_cast<unsigned char*>(buffer), nullptr, count, {}}, bytesRead);
}

bool FakeSerial::StartWrite(DeviceHandle handle, const void* data, std::uint32_t count,
                            std::uint32_t* bytesWritten) {
  return Start("Serial.StartWrite", &FakeDevice::writes, &OpenDevice::write, handle,
               {true, nullptr, static_cast<const unsigned char*>(data), count, {}},
               bytesWritten);
}

bool FakeSerial::Wait(Lock& lock, Pending OpenDevice::*record, std::string_view name,
                      DeviceHandle handle, std::uint32_t* count) {
  *count = 0;
  OpenDevice* open = nullptr;
  if (!Enter(name, handle, {}, &open)) return false;
  Pending& pending = open->*record;
  // Also the case after a start that finished at once: the count is 0 here because Start already
  // gave the bytes.
  if (!pending.active) return true;  // nothing in progress
  if (pending.operation.held) {
    FakeDevice& device = *open->device;
    ++device.heldNow;
    WaitChanged(lock, [&] {
      // Looked up anew each time, since the handle may have been closed while the lock was given
      // up; `open` must not be used until it is set again below.
      const auto found = open_.find(handle);
      return found == open_.end() || found->second.released;
    });
    --device.heldNow;
    const auto found = open_.find(handle);
    if (found == open_.end()) return Refuse(platform::kErrorOperationAborted);
    open = &found->second;
    (open->*record).operation.held = false;
  }
  Pending& ending = open->*record;
  // With incompleteWaits 2, two calls report an incomplete operation and the third completes it;
  // the record stays active in between.
  if (ending.operation.incompleteWaits > 0) {
    --ending.operation.incompleteWaits;
    return Refuse(platform::kErrorIoIncomplete);
  }
  // Copied before the slot is cleared, because `ending` refers to the slot itself. Clearing it
  // ahead of the failure check lets a new operation start after an error without counting as a
  // collision.
  const Pending ended = ending;
  ending = {};
  // Time passes before the transfer, so a read started at 100 with waitMs 50 still gets bytes due
  // at 140.
  clock_.pass(ended.operation.waitMs);
  if (ended.operation.kind == FakeOperation::Kind::kPendingThenFail) {
    return Refuse(ended.operation.error);
  }
  *count = Transfer(*open->device, ended);
  return true;
}

bool FakeSerial::WaitRead(DeviceHandle handle, std::uint32_t* bytesRead) {
  // A Lock rather than a lock_guard, because a held wait has to give up the mutex and take it
  // back.
  Lock lock(guard_);
  return Wait(lock, &OpenDevice::read, "Serial.WaitRead", handle, bytesRead);
}

bool FakeSerial::WaitWrite(DeviceHandle handle, std::uint32_t* bytesWritten) {
  Lock lock(guard_);
  return Wait(lock, &OpenDevice::write, "Serial.WaitWrite", handle, bytesWritten);
}

bool FakeSerial::WaitForInput(DeviceHandle handle, std::uint32_t milliseconds) {
  Lock lock(guard_);
  OpenDevice* open = nullptr;
  if (!Enter("Serial.WaitForInput", handle, std::to_string(milliseconds), &open)) {
    return false;
  }
  FakeDevice& device = *open->device;
  Deliver(device);
  if (!device.input.empty()) return true;
  // At 1000 with a wait of 200, an arrival due at 1150 moves the clock by 150 and succeeds; one
  // due at exactly 1200 still counts.
  if (!device.arrivals.empty() && device.arrivals.front().atMs <= clock_.now() + milliseconds) {
    // Deliver has taken everything already due, so the difference is above zero, and it is at most
    // `milliseconds`, so the cast loses nothing.
    clock_.pass(static_cast<std::uint32_t>(device.arrivals.front().atMs - clock_.now()));
    Deliver(device);
    return true;
  }
  if (device.holdIdleWaits && !open->released) {
    // Remembered before blocking, so that only a mask change made during this wait ends it.
    const int maskChanges = open->maskChanges;
    ++device.heldNow;
    WaitChanged(lock, [&] {
      const auto found = open_.find(handle);
      return found == open_.end() || found->second.maskChanges != maskChanges ||
             found->second.released || !device.input.empty();
    });
    --device.heldNow;
    const auto found = open_.find(handle);
    // Input wins over a closed handle or a changed mask if both came during the wait.
    if (!device.input.empty()) return true;
    if (found == open_.end() || found->second.maskChanges != maskChanges) {
      // False with kErrorSuccess says that the wait ended without input, not that the device
      // failed. This early end takes no time on clock_.
      return Refuse(platform::kErrorSuccess);
    }
  }
  // A wait without input uses up its whole length on clock_, also after a release from a hold.
  clock_.pass(milliseconds);
  return Refuse(platform::kErrorSuccess);
}

}  // namespace zepra::testing
