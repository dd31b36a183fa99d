// The in-process terminal simulator of the tool tests.
#include "tests/tools/running_terminal.h"

#include "tests/tools/running_host.h"
#include "tools/zepra_terminal/serial_tap.h"

namespace zepra::tools::testing {

// Runs a terminal simulator or a serial tap on a thread that writes a transcript. The base class
// owns the file, the stop flag and the thread; the derived constructors open their lines first and
// start the thread only if that worked. Their destructors call Stop() before their members go,
// since the thread's body uses those lines.
TranscribedThread::TranscribedThread()
    : file_(OpenTranscriptFile(path_)), transcript_(file_, KoreanCode::kJohab) {}

TranscribedThread::~TranscribedThread() {
  Stop();
  if (file_ != nullptr) std::fclose(file_);
}

void TranscribedThread::Start(std::function<void(const std::atomic<bool>& stop)> body) {
  thread_ = std::thread([this, body = std::move(body)] { body(stop_); });
}

void TranscribedThread::Stop() {
  stop_.store(true);
  // After the join the thread is no longer joinable, so a test may call Stop() itself before the
  // destructors do.
  if (thread_.joinable()) thread_.join();
}

std::string TranscribedThread::TranscriptText() const { return ReadFile(path_); }

RunningTerminal::RunningTerminal(terminal::TerminalScript script)
    : line_(TerminalLine::OpenPseudoTerminal(error_)) {
  if (!line_) return;
  simulator_.emplace(*line_, std::move(script), transcript());
  Start([this](const std::atomic<bool>& stop) { simulator_->Run(stop); });
}

RunningSerialTap::RunningSerialTap(const std::string& devicePath)
    : library_(TerminalLine::OpenPseudoTerminal(error_)),
      device_(TerminalLine::OpenDevice(devicePath, 9600, error_)) {
  if (!ok()) return;
  Start([this](const std::atomic<bool>& stop) {
    terminal::RunSerialTap(*library_, *device_, transcript(), stop);
  });
}

}  // namespace zepra::tools::testing
