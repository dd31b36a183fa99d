// The terminal's end of a serial line (POSIX): the master of a new pseudo-terminal, whose
// slave the library opens as its COM port, or a serial device opened raw. The terminal
// simulator, the serial tap, the tests' terminal peer and the benchmark use it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tools/common/bytes.h"

namespace zepra::tools {

// Whether termios can set `baud`; the message naming the rates it can, for one it cannot.
bool IsSettableBaudRate(int baud);
std::string BaudRateError(int baud);

class TerminalLine {
 public:
  // A new pseudo-terminal, both ends raw; nullopt with `error` set when none can be made.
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
  int fd() const { return fd_; }
  // The pseudo-terminal's slave as this end keeps it open (so that the master survives the
  // library's close), to read back what the library set there; -1 for a device.
  int slave() const { return slaveKeeper_; }

  // One byte within timeoutMs: 1 read, 0 time-out, -1 error.
  int ReadByte(unsigned char& byte, int timeoutMs);
  // What has arrived, at most `most` bytes, appended to `out`, within timeoutMs: 1 read,
  // 0 time-out, -1 error.
  int ReadSome(std::string& out, int timeoutMs, std::size_t most = 1024);
  // Up to `count` bytes, waiting at most `timeoutMs` in all.
  Bytes ReadUpTo(std::size_t count, int timeoutMs);
  // The bytes that keep coming, until `quietMs` pass without one or `most` have come.
  Bytes ReadUntilQuiet(int quietMs, std::size_t most = static_cast<std::size_t>(-1));
  bool Write(const std::string& bytes);
  // How many bytes written at this end wait unread at the slave; nullopt for a device.
  std::optional<std::size_t> QueuedAtSlave() const;
  // This end goes away: the other end sees the line hang up.
  void HangUp();

 private:
  TerminalLine() = default;

  int fd_ = -1;
  int slaveKeeper_ = -1;
  std::string devicePath_;
};

}  // namespace zepra::tools
