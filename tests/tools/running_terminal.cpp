// The in-process terminal simulator of the tool tests.
#include "tests/tools/running_terminal.h"

#include "tests/tools/running_host.h"
#include "tools/zepra_terminal/serial_tap.h"

namespace zepra::tools::testing {

RunningTerminal::RunningTerminal(terminal::TerminalScript script)
    : line_(TerminalLine::OpenPseudoTerminal(error_)),
      file_(OpenTranscriptFile(path_)),
      transcript_(file_, KoreanCode::kJohab) {
  if (!line_) return;
  simulator_.emplace(*line_, std::move(script), transcript_);
  thread_ = std::thread([this] { simulator_->Run(stop_); });
}

RunningTerminal::~RunningTerminal() {
  Stop();
  if (file_ != nullptr) std::fclose(file_);
}

void RunningTerminal::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

std::string RunningTerminal::TranscriptText() const { return ReadFile(path_); }

RunningSerialTap::RunningSerialTap(const std::string& devicePath)
    : library_(TerminalLine::OpenPseudoTerminal(error_)),
      device_(TerminalLine::OpenDevice(devicePath, 9600, error_)),
      file_(OpenTranscriptFile(path_)),
      transcript_(file_, KoreanCode::kJohab) {
  if (!ok()) return;
  thread_ =
      std::thread([this] { terminal::RunSerialTap(*library_, *device_, transcript_, stop_); });
}

RunningSerialTap::~RunningSerialTap() {
  Stop();
  if (file_ != nullptr) std::fclose(file_);
}

void RunningSerialTap::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

std::string RunningSerialTap::TranscriptText() const { return ReadFile(path_); }

}  // namespace zepra::tools::testing
