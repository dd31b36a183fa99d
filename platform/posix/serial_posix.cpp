// POSIX backend: serial devices through termios2, with the overlapped model of kernel32.
//
// Port COM<n> is the device named by the environment variable ZEPRA_COM<n>, else
// /dev/ttyS<n-1>. An open holds the device exclusively: TIOCEXCL keeps other processes
// out (except root), and an flock on the device keeps out every other open, root's too.
// Reads and writes are non-blocking; one that cannot finish at once is pending on the
// process-wide ReadOverlapped / WriteOverlapped record, and Wait* finishes it within the
// device's time-outs, as GetOverlappedResult would.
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

// What the kernel has no place for, kept per open device as the driver of Windows does.
struct OpenDevice {
  SerialState state;  // the DCB as last set; termios overlays its own fields on reads
  SerialTimeouts timeouts;
  std::uint32_t eventMask = 0;
};

// A read or write that did not finish at once.
struct OverlappedRecord {
  bool pending = false;
  DeviceHandle device = kNoDevice;
  unsigned char* buffer = nullptr;
  const unsigned char* data = nullptr;
  std::uint32_t count = 0;
  std::uint32_t done = 0;
};

OverlappedRecord ReadOverlapped;
OverlappedRecord WriteOverlapped;

// Milliseconds that a pending operation of `count` bytes may take: -1 for no limit.
int TotalTimeout(std::uint32_t multiplier, std::uint32_t constant, std::uint32_t count) {
  const unsigned long long total =
      static_cast<unsigned long long>(multiplier) * count + constant;
  if (multiplier == 0 && constant == 0) return -1;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
}

class PosixSerialApi final : public SerialApi {
 public:
  DeviceHandle Open(const char* deviceName) override {
    const std::string path = DevicePath(deviceName);
    if (path.empty()) return NoDevice(kErrorFileNotFound);
    const int fd = Calls().open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return NoDevice(CodeOfErrno(errno));
    if (!Calls().isatty(fd)) return Release(fd, kErrorFileNotFound);
    if (Calls().flock(fd, LOCK_EX | LOCK_NB) != 0) return Release(fd, kErrorAccessDenied);
    if (Calls().ioctl(fd, TIOCEXCL, nullptr) != 0) return Release(fd, CodeOfErrno(errno));
    devices_[fd] = OpenDevice{};
    return fd;
  }

  bool SetEventMask(DeviceHandle device, std::uint32_t mask) override {
    OpenDevice* open = Find(device);
    if (open == nullptr) return false;
    open->eventMask = mask;  // kept for the record: nothing here waits on comm events
    return true;
  }

  bool SetQueueSizes(DeviceHandle device, std::uint32_t, std::uint32_t) override {
    return Find(device) != nullptr;  // the kernel's tty buffers have a fixed size
  }

  bool Purge(DeviceHandle device, std::uint32_t flags) override {
    if (Find(device) == nullptr) return false;
    if ((flags & kPurgeRxAbort) != 0) Abort(ReadOverlapped, device);
    if ((flags & kPurgeTxAbort) != 0) Abort(WriteOverlapped, device);
    const bool input = (flags & kPurgeRxClear) != 0, output = (flags & kPurgeTxClear) != 0;
    if (!input && !output) return true;
    const int queue = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return Check(IoctlValue(static_cast<int>(device), TCFLSH, queue));
  }

  bool SetTimeouts(DeviceHandle device, const SerialTimeouts& timeouts) override {
    OpenDevice* open = Find(device);
    if (open == nullptr) return false;
    open->timeouts = timeouts;
    return true;
  }

  bool GetState(DeviceHandle device, SerialState& state) override {
    OpenDevice* open = Find(device);
    if (open == nullptr) return false;
    termios2 termios{};
    if (!Check(Calls().ioctl(static_cast<int>(device), TCGETS2, &termios))) return false;
    state = open->state;
    DecodeLineSettings(termios, state);
    int lines = 0;
    if (Calls().ioctl(static_cast<int>(device), TIOCMGET, &lines) == 0) {
      state.dtrControl = (lines & TIOCM_DTR) != 0 ? kDtrControlEnable : kDtrControlDisable;
      if (state.rtsControl != kRtsControlHandshake) {
        state.rtsControl = (lines & TIOCM_RTS) != 0 ? kRtsControlEnable : kRtsControlDisable;
      }
    }
    return true;
  }

  int SetState(DeviceHandle device, const SerialState& state) override {
    OpenDevice* open = Find(device);
    if (open == nullptr) return 0;
    const int fd = static_cast<int>(device);
    termios2 termios{};
    if (!Check(Calls().ioctl(fd, TCGETS2, &termios))) return 0;
    if (!EncodeLineSettings(state, termios)) {
      Fail(kErrorInvalidParameter);
      return 0;
    }
    if (!Check(Calls().ioctl(fd, TCSETS2, &termios))) return 0;
    if (!SetLine(fd, TIOCM_DTR, state.dtrControl == kDtrControlEnable) ||
        (state.rtsControl != kRtsControlHandshake &&
         !SetLine(fd, TIOCM_RTS, state.rtsControl == kRtsControlEnable))) {
      return 0;
    }
    open->state = state;
    return 1;
  }

  bool ClearError(DeviceHandle device, std::uint32_t* inputQueued) override {
    if (Find(device) == nullptr) return false;
    int queued = 0;
    if (!Check(Calls().ioctl(static_cast<int>(device), FIONREAD, &queued))) return false;
    if (inputQueued != nullptr) *inputQueued = static_cast<std::uint32_t>(queued);
    return true;  // the tty driver latches no line errors that would need clearing
  }

  bool EscapeFunction(DeviceHandle device, std::uint32_t function) override {
    if (Find(device) == nullptr) return false;
    const int fd = static_cast<int>(device);
    switch (function) {
      case kEscapeSetDtr:
      case kEscapeClearDtr:
        return SetLine(fd, TIOCM_DTR, function == kEscapeSetDtr);
      case kEscapeSetRts:
      case kEscapeClearRts:
        return SetLine(fd, TIOCM_RTS, function == kEscapeSetRts);
      case kEscapeSetXoff:
        return Check(IoctlValue(fd, TCXONC, TCOOFF));
      case kEscapeSetXon:
        return Check(IoctlValue(fd, TCXONC, TCOON));
      case kEscapeSetBreak:
        return Check(Calls().ioctl(fd, TIOCSBRK, nullptr));
      case kEscapeClearBreak:
        return Check(Calls().ioctl(fd, TIOCCBRK, nullptr));
      default:
        return Failure(kErrorInvalidParameter);
    }
  }

  bool Close(DeviceHandle device) override {
    if (Find(device) == nullptr) return false;
    Abort(ReadOverlapped, device);
    Abort(WriteOverlapped, device);
    devices_.erase(device);
    const int fd = static_cast<int>(device);
    Calls().ioctl(fd, TIOCNXCL, nullptr);      // the tty outlives this open: let the next opener in
    return Check(Calls().close(fd));  // releases the flock
  }

  bool StartRead(DeviceHandle device, void* buffer, std::uint32_t count,
                 std::uint32_t* bytesRead) override {
    *bytesRead = 0;
    if (Find(device) == nullptr) return false;
    const ssize_t got = count == 0 ? 0 : Calls().read(static_cast<int>(device), buffer, count);
    if (got > 0 || count == 0) {
      *bytesRead = static_cast<std::uint32_t>(got);
      return true;
    }
    if (got < 0 && errno != EAGAIN && errno != EINTR) return Failure(CodeOfErrno(errno));
    ReadOverlapped = {true, device, static_cast<unsigned char*>(buffer), nullptr, count, 0};
    return Failure(kErrorIoPending);
  }

  bool StartWrite(DeviceHandle device, const void* data, std::uint32_t count,
                  std::uint32_t* bytesWritten) override {
    *bytesWritten = 0;
    if (Find(device) == nullptr) return false;
    const ssize_t put = count == 0 ? 0 : Calls().write(static_cast<int>(device), data, count);
    if (put < 0 && errno != EAGAIN && errno != EINTR) return Failure(CodeOfErrno(errno));
    const auto done = static_cast<std::uint32_t>(put > 0 ? put : 0);
    if (done == count) {
      *bytesWritten = done;
      return true;
    }
    WriteOverlapped = {true,  device, nullptr, static_cast<const unsigned char*>(data),
                       count, done};
    return Failure(kErrorIoPending);
  }

  bool WaitRead(DeviceHandle device, std::uint32_t* bytesRead) override {
    const OpenDevice* open = Find(device);
    if (open == nullptr) {
      *bytesRead = 0;
      return false;
    }
    OverlappedRecord& record = ReadOverlapped;
    if (!record.pending || record.device != device) return Finished(record, bytesRead);
    // Windows ends a read at its total time-out; a read that has got something ends at
    // once when the interval time-out is MAXDWORD, else when the count is complete.
    const bool returnWhatCame = open->timeouts.readIntervalTimeout == 0xFFFFFFFF;
    const int limit = TotalTimeout(open->timeouts.readTotalTimeoutMultiplier,
                                   open->timeouts.readTotalTimeoutConstant, record.count);
    const auto start = std::chrono::steady_clock::now();
    while (record.done < record.count && !(returnWhatCame && record.done > 0)) {
      if (!Await(device, POLLIN, limit, start)) break;
      const ssize_t got = Calls().read(static_cast<int>(device), record.buffer + record.done,
                                 record.count - record.done);
      if (got < 0 && errno != EAGAIN && errno != EINTR) return Failed(record, bytesRead);
      if (got > 0) record.done += static_cast<std::uint32_t>(got);
    }
    return Finished(record, bytesRead);
  }

  bool WaitWrite(DeviceHandle device, std::uint32_t* bytesWritten) override {
    const OpenDevice* open = Find(device);
    if (open == nullptr) {
      *bytesWritten = 0;
      return false;
    }
    OverlappedRecord& record = WriteOverlapped;
    if (!record.pending || record.device != device) return Finished(record, bytesWritten);
    const int limit = TotalTimeout(open->timeouts.writeTotalTimeoutMultiplier,
                                   open->timeouts.writeTotalTimeoutConstant, record.count);
    const auto start = std::chrono::steady_clock::now();
    while (record.done < record.count) {
      if (!Await(device, POLLOUT, limit, start)) break;
      const ssize_t put = Calls().write(static_cast<int>(device), record.data + record.done,
                                  record.count - record.done);
      if (put < 0 && errno != EAGAIN && errno != EINTR) return Failed(record, bytesWritten);
      if (put > 0) record.done += static_cast<std::uint32_t>(put);
    }
    return Finished(record, bytesWritten);
  }

  ErrorCode LastError() override { return lastError_; }

 private:
  OpenDevice* Find(DeviceHandle device) {
    const auto found = devices_.find(device);
    if (found == devices_.end()) {
      Fail(kErrorInvalidHandle);
      return nullptr;
    }
    return &found->second;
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
    if (Calls().ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
    if (errno == ENOTTY || errno == EINVAL) return true;
    return Check(-1);
  }

  static void Abort(OverlappedRecord& record, DeviceHandle device) {
    if (record.device == device) record = {};
  }

  // Waits until the device is ready for `events` or the time-out of the operation begun
  // at `start` has passed; false on time-out. A hang-up or error counts as ready, so that
  // the following read or write reports it.
  static bool Await(DeviceHandle device, short events, int limitMs,
                    std::chrono::steady_clock::time_point start) {
    for (;;) {
      int waitMs = -1;
      if (limitMs >= 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        if (spent >= limitMs) return false;
        waitMs = static_cast<int>(limitMs - spent);
      }
      pollfd ready{static_cast<int>(device), events, 0};
      const int result = Calls().poll(&ready, 1, waitMs);
      if (result > 0) return true;
      if (result == 0) return false;
      if (errno != EINTR) return true;
    }
  }

  static bool Finished(OverlappedRecord& record, std::uint32_t* count) {
    *count = record.done;
    record = {};
    return true;
  }

  bool Failed(OverlappedRecord& record, std::uint32_t* count) {
    Fail(CodeOfErrno(errno));
    *count = record.done;
    record = {};
    return false;
  }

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
