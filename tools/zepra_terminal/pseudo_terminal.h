// A pseudo-terminal pair, or a named serial device, as the terminal's end of the line.
#pragma once

#include <optional>
#include <string>

namespace zepra::tools::terminal {

// Whether termios can set `baud`; the message naming the rates it can, for one it cannot.
bool IsSettableBaudRate(int baud);
std::string BaudRateError(int baud);

// The terminal's end: the master of a new pseudo-terminal (the library opens the slave,
// whose path `devicePath` gives), or a serial device opened raw at `baud`.
class TerminalLine {
 public:
  // A new pseudo-terminal; nullopt with `error` set when none can be made.
  static std::optional<TerminalLine> OpenPseudoTerminal(std::string& error);
  // A serial device (such as /dev/ttyUSB0), raw, 8 data bits, no parity, at `baud`;
  // nullopt with `error` set when it cannot be opened or refuses the rate.
  static std::optional<TerminalLine> OpenDevice(const std::string& path, int baud,
                                                std::string& error);

  TerminalLine(TerminalLine&& other) noexcept;
  TerminalLine& operator=(TerminalLine&&) = delete;
  TerminalLine(const TerminalLine&) = delete;
  TerminalLine& operator=(const TerminalLine&) = delete;
  ~TerminalLine();

  // The path the library is to open (set ZEPRA_COM<n> to it).
  const std::string& devicePath() const { return devicePath_; }

  // One byte within timeoutMs: 1 read, 0 time-out, -1 error.
  int ReadByte(unsigned char& byte, int timeoutMs);
  // What has arrived, appended to `out`, within timeoutMs: 1 read, 0 time-out, -1 error.
  int ReadSome(std::string& out, int timeoutMs);
  int fd() const { return fd_; }
  bool Write(const std::string& bytes);

 private:
  TerminalLine() = default;

  int fd_ = -1;
  int slaveKeeper_ = -1;  // keeps the slave open, so the master survives the library's close
  std::string devicePath_;
};

}  // namespace zepra::tools::terminal
