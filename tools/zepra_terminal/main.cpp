// zepra-terminal: a card-terminal simulator, or a tap between the POS and a real terminal,
// on a pseudo-terminal or a serial device.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/capture_file.h"
#include "tools/common/program_start.h"
#include "tools/zepra_terminal/serial_tap.h"
#include "tools/zepra_terminal/terminal_options.h"

namespace {

using zepra::tools::TerminalLine;
using zepra::tools::terminal::TerminalOptions;

// The only state the signal handler shares with the program: the handler stores true and does
// nothing else, and RunSerialTap or TerminalSimulator::Run reads the flag between waits. The
// clean-up after those loops therefore runs on the normal path, never inside the handler.
std::atomic<bool> stopRequested{false};
void RequestStop(int) { stopRequested.store(true); }

// A line that cannot be had: what went wrong, and the exit status.
int LineFailed(const std::string& error) {
  std::fprintf(stderr, "zepra-terminal: %s\n", error.c_str());
  return 1;
}

// Simulates the terminal on `line`, or relays between it and `device`, until stopped or a
// side fails; the exit status.
int Serve(const TerminalOptions& options, TerminalLine& line, TerminalLine* device) {
  using namespace zepra::tools;
  // The temporary string behind c_str() in the relaying case lives until the end of this full
  // expression, so the pointer is valid for the whole call.
  std::printf("zepra-terminal: %s on %s (e.g. ZEPRA_COM3=%s)\n",
              device ? ("relaying to " + options.tapDevice).c_str() : "listening",
              line.devicePath().c_str(), line.devicePath().c_str());
  // Standard output is usually buffered when it goes to a pipe or a file. Without the flush, a
  // script waiting for the device path might not see it while the loop below runs.
  std::fflush(stdout);
  if (!options.pathFile.empty()) std::ofstream(options.pathFile) << line.devicePath() << "\n";
  std::string error;
  // Serve closes only a file it opened here itself, which is why each fclose below is guarded by a
  // comparison with stdout.
  std::FILE* out = options.transcriptPath.empty()
                       ? stdout
                       : OpenTranscriptOutput(options.transcriptPath, error);
  if (out == nullptr) {
    std::fprintf(stderr, "zepra-terminal: cannot write %s: %s\n",
                 options.transcriptPath.c_str(), error.c_str());
    return kProgramUsageStatus;
  }
  Transcript transcript(out, KoreanCode::kJohab, options.transcriptFormat);
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  bool good = false;
  std::unique_ptr<CaptureFile> capture;
  if (!OpenProgramCapture("zepra-terminal", options.capturePath, CaptureLink::kSerial,
                          capture)) {
    if (out != stdout) std::fclose(out);
    return kProgramUsageStatus;
  }
  if (device != nullptr) {
    // Lives only in this block, so the conversation is destroyed before CaptureLostNothing looks
    // at the capture it writes to.
    std::optional<SerialConversation> conversation;
    if (capture) conversation.emplace(*capture, options.showCardData);
    good = terminal::RunSerialTap(line, *device, transcript, stopRequested,
                                  conversation ? &*conversation : nullptr);
  } else {
    terminal::TerminalSimulator simulator(line, options.script, transcript);
    good = simulator.Run(stopRequested);
  }
  if (out != stdout) std::fclose(out);
  // Lost entries make the exit status 1 even when the loop ended well, so a caller does not take
  // an incomplete log for a full one.
  if (transcript.lost() > 0) {
    std::fprintf(stderr, "zepra-terminal: %lu transcript entries were lost\n",
                 transcript.lost());
    return 1;
  }
  if (!CaptureLostNothing("zepra-terminal", capture.get())) return 1;
  return good ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zepra::tools;
  using namespace zepra::tools::terminal;
  TerminalOptions options;
  // A status here means the program ends now; without one the options are filled in and the run
  // goes on.
  if (const auto status = StartProgram("zepra-terminal", argc, argv, &ParseTerminalArguments,
                                       TerminalUsage(), options)) {
    return *status;
  }
  std::string error;
  auto line = options.device.empty()
                  ? TerminalLine::OpenPseudoTerminal(error)
                  : TerminalLine::OpenDevice(options.device, options.baud, error);
  if (!line) return LineFailed(error);
  // OptionsAgree refuses --device together with --tap, so in tap mode `line` is the new
  // pseudo-terminal. Both lines belong to main and outlive Serve, which only borrows them.
  if (options.tapDevice.empty()) return Serve(options, *line, nullptr);
  auto device = TerminalLine::OpenDevice(options.tapDevice, options.baud, error);
  if (!device) return LineFailed(error);
  return Serve(options, *line, &*device);
}
