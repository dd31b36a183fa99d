// POSIX backend: serial devices through termios2, with the overlapped model of kernel32.
//
// Port COM<n> is the device named by the environment variable ZEPRA_COM<n>, else
// /dev/ttyS<n-1>. An open holds the device exclusively: TIOCEXCL keeps other processes
// out (except root), and an flock on the device keeps out every other open, root's too.
// Reads and writes are non-blocking; one that cannot finish at once is pending on the
// device's own read or write record, and Wait* ends it within the device's time-outs, as
// GetOverlappedResult would. A write that the device takes only in part completes with
// that part: the serial code above writes the rest. A call that a signal interrupts is
// made again, except close, which Linux never leaves open.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/mutex.h"
#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/serial_termios.h"

namespace zepra::platform::posix {
namespace {

struct ErrnoCode {
  int error;
  ErrorCode code;
};

// errno to the code kernel32 reports in the same situation; others pass as
// 0x20000000 | errno (the bit Windows leaves to applications).
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kErrorFileNotFound},
    {ENXIO, kErrorFileNotFound},
    {ENODEV, kErrorFileNotFound},
    {ENOTDIR, 3 /* ERROR_PATH_NOT_FOUND */},
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {EBUSY, kErrorAccessDenied},
    {EWOULDBLOCK, kErrorAccessDenied},
    {EBADF, kErrorInvalidHandle},
    {EINVAL, kErrorInvalidParameter},
    {ENOTTY, kErrorInvalidFunction},
    {EIO, kErrorIoDevice},
    {ENOMEM, 8 /* ERROR_NOT_ENOUGH_MEMORY */},
};

constexpr ErrorCode kApplicationCodeBit = 0x20000000;

ErrorCode CodeOfErrno(int error) {
  for (const auto& entry : kErrnoCodes) {
    if (entry.error == error) return entry.code;
  }
  return kApplicationCodeBit | static_cast<ErrorCode>(error);
}

// The device path of a Windows device name "\\.\COM<n>" or "COM<n>"; empty for others.
std::string DevicePath(const char* deviceName) {
  std::string name = deviceName != nullptr ? deviceName : "";
  if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return {};
  int number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || number > 999) return {};
    number = number * 10 + (name[i] - '0');
  }
  if (number < 1 || name[3] == '0') return {};
  const std::string variable = "ZEPRA_COM" + std::to_string(number);
  if (const char* path = std::getenv(variable.c_str()); path != nullptr && *path != '\0') {
    return path;
  }
  return "/dev/ttyS" + std::to_string(number - 1);
}

// A read or write that did not finish at once.
struct OverlappedRecord {
  bool pending = false;
  unsigned char* buffer = nullptr;
  const unsigned char* data = nullptr;
  std::uint32_t count = 0;
  std::uint32_t done = 0;
  std::chrono::steady_clock::time_point start;
};

// What the kernel has no place for, kept per open device as the driver of Windows does.
// The settings are guarded by the backend's lock; each record belongs to the one read or
// write in progress (and to Purge and Close, which the contract keeps apart from them).
struct OpenDevice {
  SerialState state;  // the DCB as last set; termios overlays its own fields on reads
  SerialTimeouts timeouts;
  std::uint32_t eventMask = 0;
  OverlappedRecord read;
  OverlappedRecord write;
};

// Milliseconds that a pending operation of `count` bytes may take: -1 for no limit.
int TotalTimeout(std::uint32_t multiplier, std::uint32_t constant, std::uint32_t count) {
  const unsigned long long total =
      static_cast<unsigned long long>(multiplier) * count + constant;
  if (multiplier == 0 && constant == 0) return -1;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
}

// The calls of the table, made again while a signal interrupts them.
int Ioctl(int fd, unsigned long request, void* argument) {
  int result = 0;
  do {
    result = Calls().ioctl(fd, request, argument);
  } while (result != 0 && errno == EINTR);
  return result;
}

int IoctlNumber(int fd, unsigned long request, int value) {
  int result = 0;
  do {
    result = IoctlValue(fd, request, value);
  } while (result != 0 && errno == EINTR);
  return result;
}

ssize_t Read(int fd, void* buffer, std::size_t count) {
  ssize_t result = 0;
  do {
    result = Calls().read(fd, buffer, count);
  } while (result < 0 && errno == EINTR);
  return result;
}

ssize_t Write(int fd, const void* data, std::size_t count) {
  ssize_t result = 0;
  do {
    result = Calls().write(fd, data, count);
  } while (result < 0 && errno == EINTR);
  return result;
}

// How a wait for the device ended.
enum class Readiness { kReady, kTimedOut, kFailed };

int MillisecondsLeft(int limitMs, std::chrono::steady_clock::time_point start) {
  if (limitMs < 0) return -1;
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
  return spent >= limitMs ? 0 : static_cast<int>(limitMs - spent);
}

class PosixSerialApi final : public SerialApi {
 public:
  DeviceHandle Open(const char* deviceName) override {
    const std::string path = DevicePath(deviceName);
    if (path.empty()) return NoDevice(kErrorFileNotFound);
    int fd = -1;
    do {
      fd = Calls().open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return NoDevice(CodeOfErrno(errno));
    int terminal = 0;
    do {
      errno = 0;
      terminal = Calls().isatty(fd);
    } while (terminal == 0 && errno == EINTR);
    if (terminal == 0) return Release(fd, kErrorFileNotFound);
    int locked = 0;
    do {
      locked = Calls().flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return Release(fd, kErrorAccessDenied);
    if (Ioctl(fd, TIOCEXCL, nullptr) != 0) return Release(fd, CodeOfErrno(errno));
    MutexLock hold(guard_);
    devices_[fd] = OpenDevice{};
    return fd;
  }

  bool SetEventMask(DeviceHandle device, std::uint32_t mask) override {
    MutexLock hold(guard_);
    OpenDevice* open = Find(device);
    if (open == nullptr) return false;
    open->eventMask = mask;  // kept for the record: WaitForInput polls whatever the mask
    return true;
  }

  bool SetQueueSizes(DeviceHandle device, std::uint32_t, std::uint32_t) override {
    MutexLock hold(guard_);
    return Find(device) != nullptr;  // the kernel's tty buffers have a fixed size
  }

  bool Purge(DeviceHandle device, std::uint32_t flags) override {
    {
      MutexLock hold(guard_);
      OpenDevice* open = Find(device);
      if (open == nullptr) return false;
      if ((flags & kPurgeRxAbort) != 0) open->read = {};
      if ((flags & kPurgeTxAbort) != 0) open->write = {};
    }
    const bool input = (flags & kPurgeRxClear) != 0, output = (flags & kPurgeTxClear) != 0;
    if (!input && !output) return true;
    const int queue = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return Check(IoctlNumber(static_cast<int>(device), TCFLSH, queue));
  }

  bool SetTimeouts(DeviceHandle device, const SerialTimeouts& timeouts) override {
    MutexLock hold(guard_);
    OpenDevice* open = Find(device);
    if (open == nullptr) return false;
    open->timeouts = timeouts;
    return true;
  }

  bool GetState(DeviceHandle device, SerialState& state) override {
    SerialState kept;
    if (!KeptState(device, &kept)) return false;
    termios2 termios{};
    if (!Check(Ioctl(static_cast<int>(device), TCGETS2, &termios))) return false;
    state = kept;
    DecodeLineSettings(termios, state);
    int lines = 0;
    if (Ioctl(static_cast<int>(device), TIOCMGET, &lines) == 0) {
      state.dtrControl = (lines & TIOCM_DTR) != 0 ? kDtrControlEnable : kDtrControlDisable;
      if (state.rtsControl != kRtsControlHandshake) {
        state.rtsControl = (lines & TIOCM_RTS) != 0 ? kRtsControlEnable : kRtsControlDisable;
      }
    }
    return true;
  }

  int SetState(DeviceHandle device, const SerialState& state) override {
    if (Known(device) == nullptr) return 0;
    const int fd = static_cast<int>(device);
    termios2 termios{};
    if (!Check(Ioctl(fd, TCGETS2, &termios))) return 0;
    if (!EncodeLineSettings(state, termios)) {
      Fail(kErrorInvalidParameter);
      return 0;
    }
    if (!Check(Ioctl(fd, TCSETS2, &termios))) return 0;
    if (!SetLine(fd, TIOCM_DTR, state.dtrControl == kDtrControlEnable) ||
        (state.rtsControl != kRtsControlHandshake &&
         !SetLine(fd, TIOCM_RTS, state.rtsControl == kRtsControlEnable))) {
      return 0;
    }
    MutexLock hold(guard_);
    OpenDevice* open = Find(device);
    if (open == nullptr) return 0;
    open->state = state;
    return 1;
  }

  bool ClearError(DeviceHandle device, std::uint32_t* inputQueued) override {
    if (Known(device) == nullptr) return false;
    int queued = 0;
    if (!Check(Ioctl(static_cast<int>(device), FIONREAD, &queued))) return false;
    if (inputQueued != nullptr) *inputQueued = static_cast<std::uint32_t>(queued);
    return true;  // the tty driver latches no line errors that would need clearing
  }

  bool EscapeFunction(DeviceHandle device, std::uint32_t function) override {
    if (Known(device) == nullptr) return false;
    const int fd = static_cast<int>(device);
    switch (function) {
      case kEscapeSetDtr:
      case kEscapeClearDtr:
        return SetLine(fd, TIOCM_DTR, function == kEscapeSetDtr);
      case kEscapeSetRts:
      case kEscapeClearRts:
        return SetLine(fd, TIOCM_RTS, function == kEscapeSetRts);
      case kEscapeSetXoff:
        return Check(IoctlNumber(fd, TCXONC, TCOOFF));
      case kEscapeSetXon:
        return Check(IoctlNumber(fd, TCXONC, TCOON));
      case kEscapeSetBreak:
        return Check(Ioctl(fd, TIOCSBRK, nullptr));
      case kEscapeClearBreak:
        return Check(Ioctl(fd, TIOCCBRK, nullptr));
      default:
        return Failure(kErrorInvalidParameter);
    }
  }

  bool Close(DeviceHandle device) override {
    {
      MutexLock hold(guard_);
      if (Find(device) == nullptr) return false;
      devices_.erase(device);
    }
    const int fd = static_cast<int>(device);
    Ioctl(fd, TIOCNXCL, nullptr);  // the tty outlives this open: let the next opener in
    // Never made again: Linux releases the descriptor even when close reports a failure,
    // and a second close could hit a descriptor another thread has opened since.
    return Check(Calls().close(fd));  // releases the flock
  }

  bool StartRead(DeviceHandle device, void* buffer, std::uint32_t count,
                 std::uint32_t* bytesRead) override {
    *bytesRead = 0;
    OpenDevice* open = Known(device);
    if (open == nullptr) return false;
    if (count == 0) return true;
    const ssize_t got = Read(static_cast<int>(device), buffer, count);
    if (got > 0) {
      *bytesRead = static_cast<std::uint32_t>(got);
      return true;
    }
    if (got < 0 && errno != EAGAIN) return Failure(CodeOfErrno(errno));
    open->read = {true, static_cast<unsigned char*>(buffer), nullptr, count,
                  0,    std::chrono::steady_clock::now()};
    return Failure(kErrorIoPending);
  }

  bool StartWrite(DeviceHandle device, const void* data, std::uint32_t count,
                  std::uint32_t* bytesWritten) override {
    *bytesWritten = 0;
    OpenDevice* open = Known(device);
    if (open == nullptr) return false;
    if (count == 0) return true;
    const ssize_t put = Write(static_cast<int>(device), data, count);
    if (put > 0) {
      *bytesWritten = static_cast<std::uint32_t>(put);
      return true;
    }
    if (put < 0 && errno != EAGAIN) return Failure(CodeOfErrno(errno));
    open->write = {true,  nullptr, static_cast<const unsigned char*>(data),
                   count, 0,       std::chrono::steady_clock::now()};
    return Failure(kErrorIoPending);
  }

  bool WaitRead(DeviceHandle device, std::uint32_t* bytesRead) override {
    *bytesRead = 0;
    SerialTimeouts timeouts;
    OpenDevice* open = Known(device, &timeouts);
    if (open == nullptr) return false;
    OverlappedRecord& record = open->read;
    if (!record.pending) return Finished(record, bytesRead);
    // Windows ends a read at its total time-out; a read that has got something ends at
    // once when the interval time-out is MAXDWORD, else when the count is complete.
    const bool returnWhatCame = timeouts.readIntervalTimeout == 0xFFFFFFFF;
    const int limit = TotalTimeout(timeouts.readTotalTimeoutMultiplier,
                                   timeouts.readTotalTimeoutConstant, record.count);
    while (record.done < record.count && !(returnWhatCame && record.done > 0)) {
      const Readiness ready = Await(device, POLLIN, limit, record.start);
      if (ready == Readiness::kTimedOut) break;
      if (ready == Readiness::kFailed) return Failed(record, bytesRead);
      const ssize_t got = Read(static_cast<int>(device), record.buffer + record.done,
                               record.count - record.done);
      if (got < 0 && errno != EAGAIN) return Failed(record, bytesRead, CodeOfErrno(errno));
      if (got == 0) break;  // the end of input: nothing more will come
      if (got > 0) record.done += static_cast<std::uint32_t>(got);
    }
    return Finished(record, bytesRead);
  }

  bool WaitWrite(DeviceHandle device, std::uint32_t* bytesWritten) override {
    *bytesWritten = 0;
    SerialTimeouts timeouts;
    OpenDevice* open = Known(device, &timeouts);
    if (open == nullptr) return false;
    OverlappedRecord& record = open->write;
    if (!record.pending) return Finished(record, bytesWritten);
    const int limit = TotalTimeout(timeouts.writeTotalTimeoutMultiplier,
                                   timeouts.writeTotalTimeoutConstant, record.count);
    // One write once the device can take bytes again: the serial code continues a write
    // that it took only in part.
    for (;;) {
      const Readiness ready = Await(device, POLLOUT, limit, record.start);
      if (ready == Readiness::kTimedOut) break;
      if (ready == Readiness::kFailed) return Failed(record, bytesWritten);
      const ssize_t put = Write(static_cast<int>(device), record.data, record.count);
      if (put < 0 && errno != EAGAIN) return Failed(record, bytesWritten, CodeOfErrno(errno));
      if (put > 0) {
        record.done = static_cast<std::uint32_t>(put);
        break;
      }
    }
    return Finished(record, bytesWritten);
  }

  bool WaitForInput(DeviceHandle device, std::uint32_t milliseconds) override {
    if (Known(device) == nullptr) return false;
    const auto limit = static_cast<int>(milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : milliseconds);
    switch (Await(device, POLLIN, limit, std::chrono::steady_clock::now(), false)) {
      case Readiness::kReady:
        return true;
      case Readiness::kTimedOut:
        Fail(kErrorSuccess);
        return false;
      default:
        return false;
    }
  }

  ErrorCode LastError() override { return lastError_; }

 private:
  // The open device; null (kErrorInvalidHandle) for others. guard_ is held.
  OpenDevice* Find(DeviceHandle device) {
    const auto found = devices_.find(device);
    if (found == devices_.end()) {
      Fail(kErrorInvalidHandle);
      return nullptr;
    }
    return &found->second;
  }

  // Find under the lock, for a read or write: its record stays in place until Close,
  // which does not overlap it. *timeouts (may be null) receives the device's time-outs.
  OpenDevice* Known(DeviceHandle device, SerialTimeouts* timeouts = nullptr) {
    MutexLock hold(guard_);
    OpenDevice* open = Find(device);
    if (open != nullptr && timeouts != nullptr) *timeouts = open->timeouts;
    return open;
  }

  // The control block as last set, copied under the lock; false when not open.
  bool KeptState(DeviceHandle device, SerialState* state) {
    MutexLock hold(guard_);
    const OpenDevice* open = Find(device);
    if (open == nullptr) return false;
    *state = open->state;
    return true;
  }

  void Fail(ErrorCode code) { lastError_ = code; }
  bool Failure(ErrorCode code) {
    Fail(code);
    return false;
  }
  DeviceHandle NoDevice(ErrorCode code) {
    Fail(code);
    return kNoDevice;
  }

  bool Check(int result) {
    if (result == 0) return true;
    Fail(CodeOfErrno(errno));
    return false;
  }

  DeviceHandle Release(int fd, ErrorCode code) {
    Calls().close(fd);
    return NoDevice(code);
  }

  // Raises or drops a modem line. A device without modem lines (a pseudo-terminal) has
  // none to hold, which is no failure.
  bool SetLine(int fd, int line, bool on) {
    if (Ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
    if (errno == ENOTTY || errno == EINVAL) return true;
    return Check(-1);
  }

  // Waits until the device is ready for `events` or `limitMs` (-1: no limit) have passed
  // since `start`. A hang-up or error counts as ready when `hangUpIsReady` (a read or
  // write then reports the failure), else it fails with kErrorIoDevice. A descriptor that
  // is not open (POLLNVAL) fails with kErrorInvalidHandle. A signal or a kernel short of
  // memory (EINTR, EAGAIN) makes it poll again for the time left.
  Readiness Await(DeviceHandle device, short events, int limitMs,
                  std::chrono::steady_clock::time_point start, bool hangUpIsReady = true) {
    for (;;) {
      pollfd ready{static_cast<int>(device), events, 0};
      const int result = Calls().poll(&ready, 1, MillisecondsLeft(limitMs, start));
      if (result == 0) return Readiness::kTimedOut;
      if (result < 0) {
        if (errno == EINTR || errno == EAGAIN) {
          if (MillisecondsLeft(limitMs, start) == 0) return Readiness::kTimedOut;
          continue;
        }
        Fail(CodeOfErrno(errno));
        return Readiness::kFailed;
      }
      if ((ready.revents & POLLNVAL) != 0) {
        Fail(kErrorInvalidHandle);
        return Readiness::kFailed;
      }
      if ((ready.revents & events) != 0 || hangUpIsReady) return Readiness::kReady;
      Fail(kErrorIoDevice);
      return Readiness::kFailed;
    }
  }

  static bool Finished(OverlappedRecord& record, std::uint32_t* count) {
    *count = record.done;
    record = {};
    return true;
  }

  bool Failed(OverlappedRecord& record, std::uint32_t* count) {
    *count = record.done;
    record = {};
    return false;
  }

  bool Failed(OverlappedRecord& record, std::uint32_t* count, ErrorCode code) {
    Fail(code);
    return Failed(record, count);
  }

  Mutex guard_;  // guards devices_ and the settings of its entries
  std::map<DeviceHandle, OpenDevice> devices_;
  static thread_local ErrorCode lastError_;
};

thread_local ErrorCode PosixSerialApi::lastError_ = kErrorSuccess;

}  // namespace

SerialApi& PosixSerial() {
  static PosixSerialApi api;
  return api;
}

}  // namespace zepra::platform::posix
