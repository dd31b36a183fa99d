// Pseudo-terminal and serial device set-up for the terminal simulator.
#include "tools/zepra_terminal/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zepra::tools::terminal {
namespace {

// Opens the terminal's end of the line and moves bytes over it, with the line discipline switched
// to raw so that control bytes such as ETX or CR pass unaltered and nothing is echoed. Both ways
// of opening fill a TerminalLine that owns its descriptors from the first successful call, so an
// early return closes what was opened. Reading waits in poll() first, which is what gives it a
// time limit; writing goes on until the whole string is out.
void MakeRaw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return;
  cfmakeraw(&settings);
  tcsetattr(fd, TCSANOW, &settings);
}

// termios wants its own B constants, not the plain number; 9600 comes out of the default.
speed_t SpeedOf(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B9600;
  }
}

}  // namespace

std::optional<TerminalLine> TerminalLine::OpenPseudoTerminal(std::string& error) {
  TerminalLine line;
  // O_NOCTTY keeps the line from becoming the program's controlling terminal, where a received
  // control byte could raise a signal.
  line.fd_ = posix_openpt(O_RDWR | O_NOCTTY);
  // The slave can be opened only after grantpt() and unlockpt(), in this order.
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
  termios settings{};
  if (tcgetattr(line.fd_, &settings) == 0) {
    cfmakeraw(&settings);
    // The speeds only change the structure; tcsetattr() below hands them to the device together
    // with the raw mode.
    cfsetispeed(&settings, SpeedOf(baud));
    cfsetospeed(&settings, SpeedOf(baud));
    tcsetattr(line.fd_, TCSANOW, &settings);
  }
  line.devicePath_ = path;
  return line;
}

// Leaves -1 in the source, so its destructor does not close descriptors that now belong to this
// object.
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
  // An interrupted wait counts as a time-out, which lets the caller look at its stop flag.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  const ssize_t got = read(fd_, &byte, 1);
  if (got == 1) return 1;
  // A read of 0 bytes after poll() reported the line ready means a hang-up, hence -1.
  return got < 0 && (errno == EAGAIN || errno == EINTR) ? 0 : -1;
}

bool TerminalLine::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd_, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write() may take only part: of 10 bytes with 4 taken, the next call starts at byte 4 with 6
    // left.
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace zepra::tools::terminal
