// Fake of the seam's serial area.
#include "tests/support/fake_serial.h"

#include <algorithm>

namespace zepra::testing {

using platform::DeviceHandle;
using platform::ErrorCode;

std::vector<DeviceHandle> FakeSerial::OpenHandles() const {
  std::vector<DeviceHandle> handles;
  for (const auto& [handle, device] : open_) handles.push_back(handle);
  return handles;
}

bool FakeSerial::Refuse(ErrorCode code) {
  lastError_ = code;
  return false;
}

DeviceHandle FakeSerial::RefuseOpen(ErrorCode code) {
  lastError_ = code;
  return platform::kNoDevice;
}

bool FakeSerial::Enter(std::string_view name, DeviceHandle handle, std::string detail,
                       FakeDevice** device) {
  if (calls_.Record(name, std::move(detail))) return Refuse(plannedFailureCode);
  const auto found = open_.find(handle);
  if (found == open_.end()) return Refuse(platform::kErrorInvalidHandle);
  *device = found->second;
  return true;
}

DeviceHandle FakeSerial::Open(const char* deviceName) {
  if (calls_.Record("Serial.Open", deviceName)) return RefuseOpen(plannedFailureCode);
  const auto found = devices_.find(deviceName);
  if (found == devices_.end()) return RefuseOpen(platform::kErrorFileNotFound);
  if (found->second.openError != 0) return RefuseOpen(found->second.openError);
  for (const auto& [handle, device] : open_) {
    if (device == &found->second) return RefuseOpen(platform::kErrorAccessDenied);
  }
  ++found->second.opens;
  open_[nextHandle_] = &found->second;
  return nextHandle_++;
}

bool FakeSerial::SetEventMask(DeviceHandle handle, std::uint32_t mask) {
  FakeDevice* device = nullptr;
  if (!Enter("Serial.SetEventMask", handle, std::to_string(mask), &device)) return false;
  device->eventMasks.push_back(mask);
  return true;
}

bool FakeSerial::SetQueueSizes(DeviceHandle handle, std::uint32_t input, std::uint32_t output) {
  FakeDevice* device = nullptr;
  if (!Enter("Serial.SetQueueSizes", handle,
             std::to_string(input) + "," + std::to_string(output), &device)) {
    return false;
  }
  device->inputQueueSize = input;
  device->outputQueueSize = output;
  return true;
}

bool FakeSerial::Purge(DeviceHandle handle, std::uint32_t flags) {
  FakeDevice* device = nullptr;
  if (!Enter("Serial.Purge", handle, std::to_string(flags), &device)) return false;
  device->purges.push_back(flags);
  if ((flags & platform::kPurgeRxClear) != 0) device->input.clear();
  return true;
}

bool FakeSerial::SetTimeouts(DeviceHandle handle, const platform::SerialTimeouts& timeouts) {
  FakeDevice* device = nullptr;
  if (!Enter("Serial.SetTimeouts", handle, {}, &device)) return false;
  device->timeoutsSet.push_back(timeouts);
  return true;
}

bool FakeSerial::GetState(DeviceHandle handle, platform::SerialState& state) {
  FakeDevice* device = nullptr;
  if (!Enter("Serial.GetState", handle, {}, &device)) return false;
  state = device->reported;
  return true;
}

int FakeSerial::SetState(DeviceHandle handle, const platform::SerialState& state) {
  FakeDevice* device = nullptr;
  if (!Enter("Serial.SetState", handle, {}, &device)) return 0;
  if (!device->accepts(state)) {
    Refuse(platform::kErrorInvalidParameter);
    return 0;
  }
  device->statesSet.push_back(state);
  device->reported = state;
  return 1;
}

bool FakeSerial::ClearError(DeviceHandle handle, std::uint32_t* inputQueued) {
  ++statusQueries_;
  FakeDevice* device = nullptr;
  if (quietStatus_) {
    const auto found = open_.find(handle);
    if (found == open_.end()) return Refuse(platform::kErrorInvalidHandle);
    device = found->second;
  } else if (!Enter("Serial.ClearError", handle, {}, &device)) {
    return false;
  }
  if (inputQueued != nullptr) *inputQueued = static_cast<std::uint32_t>(device->input.size());
  return true;
}

bool FakeSerial::EscapeFunction(DeviceHandle handle, std::uint32_t function) {
  FakeDevice* device = nullptr;
  if (!Enter("Serial.EscapeFunction", handle, std::to_string(function), &device)) return false;
  device->escapes.push_back(function);
  return true;
}

bool FakeSerial::Close(DeviceHandle handle) {
  // A planned failure is reported, but the handle is released all the same, as
  // CloseHandle has nothing to hold on to after a failure either.
  const bool planned = calls_.Record("Serial.Close");
  if (open_.erase(handle) == 0) return Refuse(platform::kErrorInvalidHandle);
  if (read_.device == handle) read_ = {};
  if (write_.device == handle) write_ = {};
  return planned ? Refuse(plannedFailureCode) : true;
}

std::uint32_t FakeSerial::Transfer(FakeDevice& device, const Pending& pending) {
  if (pending.buffer != nullptr) {
    const auto count =
        std::min<std::uint32_t>(pending.count, static_cast<std::uint32_t>(device.input.size()));
    std::copy_n(device.input.begin(), count, pending.buffer);
    device.input.erase(device.input.begin(), device.input.begin() + count);
    return count;
  }
  device.output.insert(device.output.end(), pending.data, pending.data + pending.count);
  return pending.count;
}

bool FakeSerial::Start(std::string_view name, std::deque<FakeOperation> FakeDevice::*script,
                       Pending& record, Pending pending, std::uint32_t* done) {
  *done = 0;
  FakeDevice* device = nullptr;
  if (!Enter(name, pending.device, std::to_string(pending.count), &device)) return false;
  std::deque<FakeOperation>& operations = device->*script;
  if (!operations.empty()) {
    pending.operation = operations.front();
    operations.pop_front();
  }
  switch (pending.operation.kind) {
    case FakeOperation::Kind::kAtOnce:
      *done = Transfer(*device, pending);
      return true;
    case FakeOperation::Kind::kFailAtOnce:
      return Refuse(pending.operation.error);
    default:
      record = pending;
      return Refuse(platform::kErrorIoPending);
  }
}

bool FakeSerial::StartRead(DeviceHandle handle, void* buffer, std::uint32_t count,
                           std::uint32_t* bytesRead) {
  return Start("Serial.StartRead", &FakeDevice::reads, read_,
               {true, handle, static_cast<unsigned char*>(buffer), nullptr, count, {}},
               bytesRead);
}

bool FakeSerial::StartWrite(DeviceHandle handle, const void* data, std::uint32_t count,
                            std::uint32_t* bytesWritten) {
  return Start("Serial.StartWrite", &FakeDevice::writes, write_,
               {true, handle, nullptr, static_cast<const unsigned char*>(data), count, {}},
               bytesWritten);
}

bool FakeSerial::Wait(Pending& pending, std::string_view name, DeviceHandle handle,
                      std::uint32_t* count) {
  *count = 0;
  FakeDevice* device = nullptr;
  if (!Enter(name, handle, {}, &device)) return false;
  if (!pending.active || pending.device != handle) return true;  // nothing in progress
  if (pending.operation.incompleteWaits > 0) {
    --pending.operation.incompleteWaits;
    return Refuse(platform::kErrorIoIncomplete);
  }
  const Pending ended = pending;
  pending = {};
  if (ended.operation.kind == FakeOperation::Kind::kPendingThenFail) {
    return Refuse(ended.operation.error);
  }
  *count = Transfer(*device, ended);
  return true;
}

bool FakeSerial::WaitRead(DeviceHandle handle, std::uint32_t* bytesRead) {
  return Wait(read_, "Serial.WaitRead", handle, bytesRead);
}

bool FakeSerial::WaitWrite(DeviceHandle handle, std::uint32_t* bytesWritten) {
  return Wait(write_, "Serial.WaitWrite", handle, bytesWritten);
}

}  // namespace zepra::testing
