// POSIX backend of the serial devices: the overlapped reads and writes, ended within the
// device's time-outs as GetOverlappedResult ends them, and the wait for input.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/posix/error_map_posix.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/serial_posix.h"
#include "platform/posix/uninterrupted.h"

namespace zepra::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

ssize_t Read(int fd, std::span<unsigned char> into) {
  return Uninterrupted([&] { return Calls().read(fd, into.data(), into.size()); });
}

ssize_t Write(int fd, std::span<const unsigned char> from) {
  return Uninterrupted([&] { return Calls().write(fd, from.data(), from.size()); });
}

// Milliseconds that a pending operation of `count` bytes may take: -1 for no limit.
int TotalTimeout(std::uint32_t multiplier, std::uint32_t constant, std::uint32_t count) {
  if (multiplier == 0 && constant == 0) return -1;
  const unsigned long long total =
      static_cast<unsigned long long>(multiplier) * count + constant;
  return static_cast<int>(std::min<unsigned long long>(total, INT_MAX));
}

int MillisecondsLeft(int limitMs, Clock::time_point start) {
  if (limitMs < 0) return -1;
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return spent >= limitMs ? 0 : static_cast<int>(limitMs - spent);
}

// How a wait for the device ended; `error` tells why it failed.
struct Readiness {
  enum class Kind { kReady, kTimedOut, kFailed } kind;
  ErrorCode error = kErrorSuccess;
};

// Waits until the device is ready for `events` or `limitMs` (-1: no limit) have passed
// since `start`. A hang-up or error counts as ready when `hangUpIsReady` (a read or write
// then reports the failure), else it fails with ERROR_IO_DEVICE; a descriptor that is not
// open (POLLNVAL) fails with ERROR_INVALID_HANDLE. A signal or a kernel short of memory
// (EINTR, EAGAIN) makes it poll again for the time left.
Readiness Await(DeviceHandle device, short events, int limitMs, Clock::time_point start,
                bool hangUpIsReady = true) {
  using Kind = Readiness::Kind;
  for (;;) {
    pollfd ready{static_cast<int>(device), events, 0};
    const int result = Calls().poll(&ready, 1, MillisecondsLeft(limitMs, start));
    if (result == 0) return {Kind::kTimedOut};
    if (result < 0) {
      if (errno != EINTR && errno != EAGAIN)
        return {Kind::kFailed, SerialErrorFromErrno(errno)};
      if (MillisecondsLeft(limitMs, start) == 0) return {Kind::kTimedOut};
      continue;
    }
    if ((ready.revents & POLLNVAL) != 0) return {Kind::kFailed, kErrorInvalidHandle};
    if ((ready.revents & events) != 0 || hangUpIsReady) return {Kind::kReady};
    return {Kind::kFailed, kErrorIoDevice};
  }
}

// The end of a pending operation that went well: its count, and the record free again.
bool Complete(OverlappedRecord& record, std::uint32_t* count) {
  *count = record.done;
  record = {};
  return true;
}

}  // namespace

template <typename Transfer>
bool PosixSerialApi::Start(DeviceHandle device, OverlappedRecord OpenDevice::*slot,
                           OverlappedRecord pending, std::uint32_t* done, Transfer transfer) {
  *done = 0;
  OpenDevice* open = Find(device);
  if (open == nullptr) return false;
  if (pending.readInto.empty() && pending.writeFrom.empty()) return true;
  const ssize_t moved = transfer();
  if (moved > 0) {
    *done = static_cast<std::uint32_t>(moved);
    return true;
  }
  if (moved < 0 && errno != EAGAIN) return Fail(SerialErrorFromErrno(errno));
  pending.pending = true;
  pending.start = Clock::now();
  open->*slot = pending;
  return Fail(kErrorIoPending);
}

bool PosixSerialApi::StartRead(DeviceHandle device, void* buffer, std::uint32_t count,
                               std::uint32_t* bytesRead) {
  OverlappedRecord pending;
  pending.readInto = {static_cast<unsigned char*>(buffer), count};
  return Start(device, &OpenDevice::read, pending, bytesRead,
               [&] { return Read(static_cast<int>(device), pending.readInto); });
}

bool PosixSerialApi::StartWrite(DeviceHandle device, const void* data, std::uint32_t count,
                                std::uint32_t* bytesWritten) {
  OverlappedRecord pending;
  pending.writeFrom = {static_cast<const unsigned char*>(data), count};
  return Start(device, &OpenDevice::write, pending, bytesWritten,
               [&] { return Write(static_cast<int>(device), pending.writeFrom); });
}

bool PosixSerialApi::WaitRead(DeviceHandle device, std::uint32_t* bytesRead) {
  *bytesRead = 0;
  SerialTimeouts timeouts;
  OpenDevice* open = Find(device, &timeouts);
  if (open == nullptr) return false;
  OverlappedRecord& record = open->read;
  if (!record.pending) return Complete(record, bytesRead);
  const auto count = static_cast<std::uint32_t>(record.readInto.size());
  // Windows ends a read at its total time-out; a read that has got something ends at
  // once when the interval time-out is MAXDWORD, else when the count is complete.
  const bool returnWhatCame = timeouts.readIntervalTimeout == kReadIntervalReturnWhatCame;
  const int limit = TotalTimeout(timeouts.readTotalTimeoutMultiplier,
                                 timeouts.readTotalTimeoutConstant, count);
  while (record.done < count && !(returnWhatCame && record.done > 0)) {
    const Readiness ready = Await(device, POLLIN, limit, record.start);
    if (ready.kind == Readiness::Kind::kTimedOut) break;
    if (ready.kind == Readiness::Kind::kFailed) {
      return FailOperation(record, bytesRead, ready.error);
    }
    const ssize_t got = Read(static_cast<int>(device), record.readInto.subspan(record.done));
    if (got < 0 && errno != EAGAIN) {
      return FailOperation(record, bytesRead, SerialErrorFromErrno(errno));
    }
    if (got == 0) break;  // the end of input: nothing more will come
    if (got > 0) record.done += static_cast<std::uint32_t>(got);
  }
  return Complete(record, bytesRead);
}

bool PosixSerialApi::WaitWrite(DeviceHandle device, std::uint32_t* bytesWritten) {
  *bytesWritten = 0;
  SerialTimeouts timeouts;
  OpenDevice* open = Find(device, &timeouts);
  if (open == nullptr) return false;
  OverlappedRecord& record = open->write;
  if (!record.pending) return Complete(record, bytesWritten);
  const int limit =
      TotalTimeout(timeouts.writeTotalTimeoutMultiplier, timeouts.writeTotalTimeoutConstant,
                   static_cast<std::uint32_t>(record.writeFrom.size()));
  // One write once the device can take bytes again: the serial code continues a write
  // that it took only in part.
  for (;;) {
    const Readiness ready = Await(device, POLLOUT, limit, record.start);
    if (ready.kind == Readiness::Kind::kTimedOut) break;
    if (ready.kind == Readiness::Kind::kFailed) {
      return FailOperation(record, bytesWritten, ready.error);
    }
    const ssize_t put = Write(static_cast<int>(device), record.writeFrom);
    if (put < 0 && errno != EAGAIN) {
      return FailOperation(record, bytesWritten, SerialErrorFromErrno(errno));
    }
    if (put > 0) {
      record.done = static_cast<std::uint32_t>(put);
      break;
    }
  }
  return Complete(record, bytesWritten);
}

bool PosixSerialApi::WaitForInput(DeviceHandle device, std::uint32_t milliseconds) {
  if (Find(device) == nullptr) return false;
  const int limit = static_cast<int>(std::min<std::uint32_t>(milliseconds, INT_MAX));
  const Readiness ready = Await(device, POLLIN, limit, Clock::now(), false);
  switch (ready.kind) {
    case Readiness::Kind::kReady:
      return true;
    case Readiness::Kind::kTimedOut:
      return Fail(kErrorSuccess);  // a time-out is no failure of the device
    case Readiness::Kind::kFailed:
      break;
  }
  return Fail(ready.error);
}

bool PosixSerialApi::FailOperation(OverlappedRecord& record, std::uint32_t* count,
                                   ErrorCode code) {
  *count = record.done;
  record = {};
  return Fail(code);
}

}  // namespace zepra::platform::posix
