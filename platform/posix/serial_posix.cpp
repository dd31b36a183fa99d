// POSIX backend of the serial devices: the table of open devices, their settings and
// their status (the reads, writes and waits are in serial_transfer_posix.cpp).
#include "platform/posix/serial_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/error_map_posix.h"
#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/serial_termios_posix.h"
#include "platform/posix/uninterrupted.h"

namespace zepra::platform::posix {
namespace {

int Ioctl(int fd, unsigned long request, void* argument) {
  return Uninterrupted([&] { return InstalledPosixCalls().ioctl(fd, request, argument); });
}

int IoctlNumber(int fd, unsigned long request, int value) {
  return Uninterrupted([&] { return IoctlValue(fd, request, value); });
}

// isatty reports a failure as 0 with errno set, not as -1.
bool IsTerminal(int fd) {
  for (;;) {
    errno = 0;
    if (InstalledPosixCalls().isatty(fd) != 0) return true;
    if (errno != EINTR) return false;
  }
}

// True when a system call returned 0; otherwise fails with its errno's code.
[[nodiscard]] bool Succeeded(int result) {
  return result == 0 || SerialError::Fail(SerialErrorFromErrno(errno), false);
}

// An open that cannot go on: closes `fd` when there is one (>= 0), fails with `code`.
DeviceHandle RefuseOpen(int fd, ErrorCode code) {
  if (fd >= 0) InstalledPosixCalls().close(fd);
  return SerialError::Fail(code, kNoDevice);
}

// Raises or drops a modem line. A device without modem lines (a pseudo-terminal) has none
// to hold: no failure.
[[nodiscard]] bool SetLine(int fd, int line, bool on) {
  if (Ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
  if (errno == ENOTTY || errno == EINVAL) return true;
  return SerialError::Fail(SerialErrorFromErrno(errno), false);
}

// The modem lines as the device holds them now; RTS stays with a handshake that owns it.
void ReadModemLines(int fd, SerialState& state) {
  int lines = 0;
  if (Ioctl(fd, TIOCMGET, &lines) != 0) return;  // no modem lines: the kept values stand
  state.dtrControl = (lines & TIOCM_DTR) != 0 ? kDtrControlEnable : kDtrControlDisable;
  if (state.rtsControl != kRtsControlHandshake) {
    state.rtsControl = (lines & TIOCM_RTS) != 0 ? kRtsControlEnable : kRtsControlDisable;
  }
}

}  // namespace

std::string SerialDevicePath(const char* deviceName) {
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

DeviceHandle PosixSerialApi::Open(const char* deviceName) {
  const std::string path = SerialDevicePath(deviceName);
  if (path.empty()) return RefuseOpen(-1, kErrorFileNotFound);
  const int fd = Uninterrupted([&] {
    return InstalledPosixCalls().open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                                      0);
  });
  if (fd < 0) return RefuseOpen(-1, SerialErrorFromErrno(errno));
  if (!IsTerminal(fd)) return RefuseOpen(fd, kErrorFileNotFound);
  if (Uninterrupted([&] { return InstalledPosixCalls().flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    return RefuseOpen(fd, kErrorAccessDenied);
  }
  if (Ioctl(fd, TIOCEXCL, nullptr) != 0) return RefuseOpen(fd, SerialErrorFromErrno(errno));
  MutexLock hold(guard_);
  devices_[fd] = OpenDevice{};
  return fd;
}

bool PosixSerialApi::SetEventMask(DeviceHandle device, std::uint32_t) {
  MutexLock hold(guard_);
  return FindLocked(device) != nullptr;  // WaitForInput polls whatever the mask
}

bool PosixSerialApi::SetQueueSizes(DeviceHandle device, std::uint32_t, std::uint32_t) {
  MutexLock hold(guard_);
  return FindLocked(device) != nullptr;  // the kernel's tty buffers have a fixed size
}

bool PosixSerialApi::Purge(DeviceHandle device, std::uint32_t flags) {
  {
    MutexLock hold(guard_);
    OpenDevice* open = FindLocked(device);
    if (open == nullptr) return false;
    if ((flags & kPurgeRxAbort) != 0) open->read = {};
    if ((flags & kPurgeTxAbort) != 0) open->write = {};
  }
  const bool input = (flags & kPurgeRxClear) != 0, output = (flags & kPurgeTxClear) != 0;
  if (!input && !output) return true;
  const int queue = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
  return Succeeded(IoctlNumber(static_cast<int>(device), TCFLSH, queue));
}

bool PosixSerialApi::SetTimeouts(DeviceHandle device, const SerialTimeouts& timeouts) {
  MutexLock hold(guard_);
  OpenDevice* open = FindLocked(device);
  if (open == nullptr) return false;
  open->timeouts = timeouts;
  return true;
}

bool PosixSerialApi::GetState(DeviceHandle device, SerialState& state) {
  SerialState kept;
  {
    MutexLock hold(guard_);
    const OpenDevice* open = FindLocked(device);
    if (open == nullptr) return false;
    kept = open->state;
  }
  const int fd = static_cast<int>(device);
  termios2 termios{};
  if (!Succeeded(Ioctl(fd, TCGETS2, &termios))) return false;
  state = kept;
  DecodeLineSettings(termios, state);
  ReadModemLines(fd, state);
  return true;
}

int PosixSerialApi::SetState(DeviceHandle device, const SerialState& state) {
  if (Find(device) == nullptr) return 0;
  const int fd = static_cast<int>(device);
  termios2 termios{};
  if (!Succeeded(Ioctl(fd, TCGETS2, &termios))) return 0;
  if (!EncodeLineSettings(state, termios)) {
    return SerialError::Fail(kErrorInvalidParameter, 0);
  }
  if (!Succeeded(Ioctl(fd, TCSETS2, &termios))) return 0;
  if (!SetLine(fd, TIOCM_DTR, state.dtrControl == kDtrControlEnable)) return 0;
  if (state.rtsControl != kRtsControlHandshake &&
      !SetLine(fd, TIOCM_RTS, state.rtsControl == kRtsControlEnable)) {
    return 0;
  }
  MutexLock hold(guard_);
  OpenDevice* open = FindLocked(device);
  if (open == nullptr) return 0;
  open->state = state;
  return 1;  // SetCommState's success value
}

bool PosixSerialApi::ClearError(DeviceHandle device, std::uint32_t* inputQueued) {
  if (Find(device) == nullptr) return false;
  int queued = 0;
  const int asked = Ioctl(static_cast<int>(device), FIONREAD, &queued);
  // A passing shortage of the kernel (EAGAIN) reads as an empty queue for now, as in a
  // poll: it is no failure of the device, unlike EIO, which says the line has hung up.
  if (asked != 0 && errno == EAGAIN) {
    queued = 0;
  } else if (!Succeeded(asked)) {
    return false;
  }
  if (inputQueued != nullptr) *inputQueued = static_cast<std::uint32_t>(queued);
  return true;  // the tty driver latches no line errors that would need clearing
}

bool PosixSerialApi::EscapeFunction(DeviceHandle device, std::uint32_t function) {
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
      return Succeeded(IoctlNumber(fd, TCXONC, TCOOFF));
    case kEscapeSetXon:
      return Succeeded(IoctlNumber(fd, TCXONC, TCOON));
    case kEscapeSetBreak:
      return Succeeded(Ioctl(fd, TIOCSBRK, nullptr));
    case kEscapeClearBreak:
      return Succeeded(Ioctl(fd, TIOCCBRK, nullptr));
    default:
      return SerialError::Fail(kErrorInvalidParameter, false);
  }
}

bool PosixSerialApi::Close(DeviceHandle device) {
  {
    MutexLock hold(guard_);
    if (FindLocked(device) == nullptr) return false;
    devices_.erase(device);
  }
  const int fd = static_cast<int>(device);
  Ioctl(fd, TIOCNXCL, nullptr);  // the tty outlives this open: let the next opener in
  return Succeeded(
      InstalledPosixCalls().close(fd));  // never made again (uninterrupted.h); drops the flock
}

OpenDevice* PosixSerialApi::FindLocked(DeviceHandle device) {
  const auto found = devices_.find(device);
  if (found == devices_.end()) return SerialError::Fail(kErrorInvalidHandle, nullptr);
  return &found->second;
}

OpenDevice* PosixSerialApi::Find(DeviceHandle device, SerialTimeouts* timeouts) {
  MutexLock hold(guard_);
  OpenDevice* open = FindLocked(device);
  if (open != nullptr && timeouts != nullptr) *timeouts = open->timeouts;
  return open;
}

SerialApi& PosixSerial() {
  static PosixSerialApi api;
  return api;
}

}  // namespace zepra::platform::posix
