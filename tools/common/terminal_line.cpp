// Pseudo-terminals and serial devices: set-up, reads within limits, writes.
#include "tools/common/terminal_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tools/common/deadline.h"

namespace zepra::tools {
namespace {

// Opens a pseudo-terminal or a serial device in raw mode and moves bytes through one descriptor.
// The opening functions fill a line that owns its descriptors, so an early return closes them.
// Single reads wait with poll and give 1 for data, 0 for nothing yet and -1 for the end or an
// error; the collecting reads are built on them. For a pseudo-terminal a second descriptor keeps
// the slave side open.
void MakeRaw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return;
  cfmakeraw(&settings);
  tcsetattr(fd, TCSANOW, &settings);
}

struct Speed {
  int rate;
  speed_t constant;
};
// The rates termios names; a device may still refuse one of them.
constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000}};

// An exact match only: a rate between two entries, such as 10000, gives nullopt and is not
// rounded.
std::optional<speed_t> SpeedOf(int baud) {
  for (const Speed& speed : kSpeeds) {
    if (speed.rate == baud) return speed.constant;
  }
  return std::nullopt;
}

}  // namespace

bool IsSettableBaudRate(int baud) { return SpeedOf(baud).has_value(); }

std::string BaudRateError(int baud) {
  std::string error = std::to_string(baud) + " baud cannot be set here; the rates are";
  // Built by appending (gcc 12 at -O3 warns falsely on " " + string).
  for (const Speed& speed : kSpeeds) error.append(1, ' ').append(std::to_string(speed.rate));
  return error;
}

std::optional<TerminalLine> TerminalLine::OpenPseudoTerminal(std::string& error) {
  TerminalLine line;
  line.fd_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (line.fd_ < 0 || grantpt(line.fd_) != 0 || unlockpt(line.fd_) != 0) {
    error = std::string("no pseudo-terminal: ") + std::strerror(errno);
    return std::nullopt;
  }
  const char* name = ptsname(line.fd_);
  if (name == nullptr) {
    error = "no pseudo-terminal name";
    return std::nullopt;
  }
  line.devicePath_ = name;
  // With the slave held open here, a program that opens and closes the device does not leave the
  // master without a slave, which on Linux makes its reads fail. If this open fails the line is
  // still returned, but QueuedAtSlave has no answer.
  line.slaveKeeper_ = open(name, O_RDWR | O_NOCTTY);
  if (line.slaveKeeper_ >= 0) MakeRaw(line.slaveKeeper_);
  return line;
}

std::optional<TerminalLine> TerminalLine::OpenDevice(const std::string& path, int baud,
                                                     std::string& error) {
  TerminalLine line;
  line.fd_ = open(path.c_str(), O_RDWR | O_NOCTTY);
  if (line.fd_ < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const auto speed = SpeedOf(baud);
  if (!speed) {
    error = BaudRateError(baud);
    return std::nullopt;
  }
  termios settings{};
  termios applied{};
  if (tcgetattr(line.fd_, &settings) != 0) {
    error = path + " is not a serial device: " + std::strerror(errno);
    return std::nullopt;
  }
  cfmakeraw(&settings);
  cfsetispeed(&settings, *speed);
  cfsetospeed(&settings, *speed);
  // tcsetattr reports success when it could make any of the changes, so the settings are read back
  // and the output speed compared; otherwise a refused rate would go unnoticed.
  if (tcsetattr(line.fd_, TCSANOW, &settings) != 0 || tcgetattr(line.fd_, &applied) != 0 ||
      cfgetospeed(&applied) != *speed) {
    error = path + " refuses " + std::to_string(baud) + " baud";
    return std::nullopt;
  }
  line.devicePath_ = path;
  return line;
}

// The descriptors left behind become -1, so the destructor of `other` closes nothing.
TerminalLine::TerminalLine(TerminalLine&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      slaveKeeper_(std::exchange(other.slaveKeeper_, -1)),
      devicePath_(std::move(other.devicePath_)) {}

TerminalLine::~TerminalLine() {
  if (slaveKeeper_ >= 0) close(slaveKeeper_);
  if (fd_ >= 0) close(fd_);
}

int TerminalLine::ReadByte(unsigned char& byte, int timeoutMs) {
  pollfd entry{fd_, POLLIN, 0};
  const int ready = poll(&entry, 1, timeoutMs);
  if (ready == 0) return 0;
  // A signal that interrupts the wait counts as nothing yet, so it can come back as 0 before the
  // time is up.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  const ssize_t got = read(fd_, &byte, 1);
  if (got == 1) return 1;
  // A read of 0 bytes is the end of the line and gives -1, as a real error does.
  return got < 0 && (errno == EAGAIN || errno == EINTR) ? 0 : -1;
}

int TerminalLine::ReadSome(std::string& out, int timeoutMs, std::size_t most) {
  pollfd entry{fd_, POLLIN, 0};
  const int ready = poll(&entry, 1, timeoutMs);
  if (ready == 0) return 0;
  if (ready < 0) return errno == EINTR ? 0 : -1;
  char chunk[1024];
  const ssize_t got = read(fd_, chunk, std::min(most, sizeof chunk));
  if (got > 0) {
    out.append(chunk, static_cast<std::size_t>(got));
    return 1;
  }
  return got < 0 && (errno == EAGAIN || errno == EINTR) ? 0 : -1;
}

// A result of 0 keeps the loop going until the deadline; -1 ends it at once. Either way the bytes
// that did come are returned, so the caller must check the size.
Bytes TerminalLine::ReadUpTo(std::size_t count, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  Bytes bytes;
  while (bytes.size() < count && !deadline.Passed()) {
    if (ReadSome(bytes, deadline.MillisecondsLeft(), count - bytes.size()) < 0) break;
  }
  return bytes;
}

// The limit starts anew with each read: with 50 ms, bytes that come every 40 ms are collected
// until `most` is reached, and the first gap of 50 ms ends it.
Bytes TerminalLine::ReadUntilQuiet(int quietMs, std::size_t most) {
  Bytes bytes;
  while (bytes.size() < most && ReadSome(bytes, quietMs, most - bytes.size()) > 0) {
  }
  return bytes;
}

std::optional<std::size_t> TerminalLine::QueuedAtSlave() const {
  int queued = 0;
  // Asked of the slave side, FIONREAD counts what was written to the master and not yet read by
  // the program on the device.
  if (slaveKeeper_ < 0 || ioctl(slaveKeeper_, FIONREAD, &queued) != 0) return std::nullopt;
  return static_cast<std::size_t>(queued);
}

void TerminalLine::HangUp() {
  if (fd_ >= 0) close(fd_);
  // Keeps the destructor from closing the descriptor again. poll ignores -1, so a later read only
  // waits out its time and gives 0.
  fd_ = -1;
}

bool TerminalLine::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part, so the loop goes on from `done`; an interrupted call is repeated
    // with nothing lost.
    const ssize_t wrote = write(fd_, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace zepra::tools
