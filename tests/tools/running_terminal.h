// A terminal simulator on a new pseudo-terminal, running on a thread of the test, its
// transcript kept in a temporary file; stopped and joined on every path out of a test.
#pragma once

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "tools/common/transcript.h"
#include "tools/zepra_terminal/terminal_simulator.h"

namespace zepra::tools::testing {

class RunningTerminal {
 public:
  explicit RunningTerminal(terminal::TerminalScript script);
  ~RunningTerminal();
  RunningTerminal(const RunningTerminal&) = delete;
  RunningTerminal& operator=(const RunningTerminal&) = delete;

  // False when no pseudo-terminal could be made (`error` says why); nothing runs then.
  bool ok() const { return line_.has_value(); }
  const std::string& error() const { return error_; }
  // The slave's path, for ZEPRA_COM<n>.
  const std::string& devicePath() const { return line_->devicePath(); }
  // Stops the simulator and waits for its thread (it polls the stop every 100 ms).
  void Stop();
  // The transcript so far.
  std::string TranscriptText() const;

 private:
  std::string error_;
  std::optional<TerminalLine> line_;
  std::string path_;
  std::FILE* file_;
  Transcript transcript_;
  std::optional<terminal::TerminalSimulator> simulator_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A serial tap on a thread of the test: a new pseudo-terminal for the library, relayed to
// the device at `devicePath`; its transcript kept in a temporary file.
class RunningSerialTap {
 public:
  explicit RunningSerialTap(const std::string& devicePath);
  ~RunningSerialTap();
  RunningSerialTap(const RunningSerialTap&) = delete;
  RunningSerialTap& operator=(const RunningSerialTap&) = delete;

  bool ok() const { return library_.has_value() && device_.has_value(); }
  const std::string& error() const { return error_; }
  // The pseudo-terminal the library is to open.
  const std::string& devicePath() const { return library_->devicePath(); }
  void Stop();
  std::string TranscriptText() const;

 private:
  std::string error_;
  std::optional<TerminalLine> library_;
  std::optional<TerminalLine> device_;
  std::string path_;
  std::FILE* file_;
  Transcript transcript_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace zepra::tools::testing
