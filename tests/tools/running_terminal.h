// A terminal simulator on a new pseudo-terminal, running on a thread of the test, its
// transcript kept in a temporary file; stopped and joined on every path out of a test.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tools/common/transcript.h"
#include "tools/zepra_terminal/terminal_simulator.h"

namespace zepra::tools::testing {

// A thread of the test that writes a transcript, in Johab as the terminal does, to a
// temporary file.
class TranscribedThread {
 public:
  TranscribedThread(const TranscribedThread&) = delete;
  TranscribedThread& operator=(const TranscribedThread&) = delete;

  const std::string& error() const { return error_; }
  // Stops the thread and waits for it (it polls the stop every 100 ms).
  void Stop();
  // The transcript so far.
  std::string TranscriptText() const;

 protected:
  TranscribedThread();
  // Closes the transcript. A derived class calls Stop() in its own destructor, before the
  // lines the thread runs on are gone.
  ~TranscribedThread();
  void Start(std::function<void(const std::atomic<bool>& stop)> body);
  Transcript& transcript() { return transcript_; }

  std::string error_;  // why a line could not be opened

 private:
  std::string path_;
  std::FILE* file_;
  Transcript transcript_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class RunningTerminal : public TranscribedThread {
 public:
  explicit RunningTerminal(terminal::TerminalScript script);
  ~RunningTerminal() { Stop(); }

  // False when no pseudo-terminal could be made (`error` says why); nothing runs then.
  bool ok() const { return line_.has_value(); }
  // The slave's path, for ZEPRA_COM<n>.
  const std::string& devicePath() const { return line_->devicePath(); }

 private:
  std::optional<TerminalLine> line_;
  std::optional<terminal::TerminalSimulator> simulator_;
};

// A serial tap on a thread of the test: a new pseudo-terminal for the library, relayed to
// the device at `devicePath`.
class RunningSerialTap : public TranscribedThread {
 public:
  explicit RunningSerialTap(const std::string& devicePath);
  ~RunningSerialTap() { Stop(); }

  bool ok() const { return library_.has_value() && device_.has_value(); }
  // The pseudo-terminal the library is to open.
  const std::string& devicePath() const { return library_->devicePath(); }

 private:
  std::optional<TerminalLine> library_;
  std::optional<TerminalLine> device_;
};

}  // namespace zepra::tools::testing
