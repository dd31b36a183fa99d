// POSIX backend of the serial devices: the overlapped reads and writes, ended within the
// device's time-outs as GetOverlappedResult ends them, and the wait for input.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#include "platform/posix/error_map_posix.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/serial_posix.h"
#include "platform/posix/uninterrupted.h"

namespace zepra::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

ssize_t Read(int fd, std::span<unsigned char> into) {
  return Uninterrupted(
      [&] { return InstalledPosixCalls().read(fd, into.data(), into.size()); });
}

ssize_t Write(int fd, std::span<const unsigned char> from) {
  return Uninterrupted(
      [&] { return InstalledPosixCalls().write(fd, from.data(), from.size()); });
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
    const int result = InstalledPosixCalls().poll(&ready, 1, MillisecondsLeft(limitMs, start));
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

// Goes on with a pending read until it has its count, or any bytes when `returnWhatCame`
// (ReadIntervalTimeout MAXDWORD), or its total time-out has passed, as Windows ends a read.
// nullopt when it ended well; else the failure's code.
std::optional<ErrorCode> ContinueRead(DeviceHandle device, OverlappedRecord& record,
                                      const SerialTimeouts& timeouts) {
  const auto count = static_cast<std::uint32_t>(record.readInto.size());
  const bool returnWhatCame = timeouts.readIntervalTimeout == kReadIntervalReturnWhatCame;
  const int limit = TotalTimeout(timeouts.readTotalTimeoutMultiplier,
                                 timeouts.readTotalTimeoutConstant, count);
  while (record.done < count && !(returnWhatCame && record.done > 0)) {
    const Readiness ready = Await(device, POLLIN, limit, record.start);
    if (ready.kind == Readiness::Kind::kTimedOut) break;
    if (ready.kind == Readiness::Kind::kFailed) return ready.error;
    const ssize_t got = Read(static_cast<int>(device), record.readInto.subspan(record.done));
    if (got < 0 && errno != EAGAIN) return SerialErrorFromErrno(errno);
    if (got == 0) break;  // the end of input: nothing more will come
    if (got > 0) record.done += static_cast<std::uint32_t>(got);
  }
  return std::nullopt;
}

// Goes on with a pending write: one write once the device can take bytes again, within
// the total time-out; the serial code continues a write that it took only in part.
// nullopt when it ended well; else the failure's code.
std::optional<ErrorCode> ContinueWrite(DeviceHandle device, OverlappedRecord& record,
                                       const SerialTimeouts& timeouts) {
  const int limit =
      TotalTimeout(timeouts.writeTotalTimeoutMultiplier, timeouts.writeTotalTimeoutConstant,
                   static_cast<std::uint32_t>(record.writeFrom.size()));
  for (;;) {
    const Readiness ready = Await(device, POLLOUT, limit, record.start);
    if (ready.kind == Readiness::Kind::kTimedOut) return std::nullopt;
    if (ready.kind == Readiness::Kind::kFailed) return ready.error;
    const ssize_t put = Write(static_cast<int>(device), record.writeFrom);
    if (put < 0 && errno != EAGAIN) return SerialErrorFromErrno(errno);
    if (put > 0) {
      record.done = static_cast<std::uint32_t>(put);
      return std::nullopt;
    }
  }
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
  if (moved < 0 && errno != EAGAIN)
    return SerialError::Fail(SerialErrorFromErrno(errno), false);
  pending.pending = true;
  pending.start = Clock::now();
  open->*slot = pending;
  return SerialError::Fail(kErrorIoPending, false);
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

bool PosixSerialApi::Wait(DeviceHandle device, OverlappedRecord OpenDevice::*slot,
                          std::uint32_t* count, ContinueOperation proceed) {
  *count = 0;
  SerialTimeouts timeouts;
  OpenDevice* open = Find(device, &timeouts);
  if (open == nullptr) return false;
  OverlappedRecord& record = open->*slot;
  const std::optional<ErrorCode> failure =
      record.pending ? proceed(device, record, timeouts) : std::nullopt;
  // Either way the operation is over: its count is reported and its record is free again.
  *count = record.done;
  record = {};
  return !failure || SerialError::Fail(*failure, false);
}

bool PosixSerialApi::WaitRead(DeviceHandle device, std::uint32_t* bytesRead) {
  return Wait(device, &OpenDevice::read, bytesRead, &ContinueRead);
}

bool PosixSerialApi::WaitWrite(DeviceHandle device, std::uint32_t* bytesWritten) {
  return Wait(device, &OpenDevice::write, bytesWritten, &ContinueWrite);
}

bool PosixSerialApi::WaitForInput(DeviceHandle device, std::uint32_t milliseconds) {
  if (Find(device) == nullptr) return false;
  const int limit = static_cast<int>(std::min<std::uint32_t>(milliseconds, INT_MAX));
  const Readiness ready = Await(device, POLLIN, limit, Clock::now(), false);
  switch (ready.kind) {
    case Readiness::Kind::kReady:
      return true;
    case Readiness::Kind::kTimedOut:
      return SerialError::Fail(kErrorSuccess, false);  // a time-out: no failure of the device
    case Readiness::Kind::kFailed:
      break;
  }
  return SerialError::Fail(ready.error, false);
}

}  // namespace zepra::platform::posix
