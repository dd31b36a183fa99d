// zepra-terminal: a card-terminal simulator, or a tap between the POS and a real terminal,
// on a pseudo-terminal or a serial device.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/common/version.h"
#include "tools/zepra_terminal/serial_tap.h"
#include "tools/zepra_terminal/terminal_options.h"

namespace {

std::atomic<bool> stopRequested{false};
void RequestStop(int) { stopRequested.store(true); }

constexpr int kUsageStatus = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace zepra::tools;
  using namespace zepra::tools::terminal;
  TerminalOptions options;
  TerminalRequest request = TerminalRequest::kRun;
  std::string error;
  if (!ParseTerminalArguments(std::vector<std::string>(argv + 1, argv + argc), options, request,
                              error)) {
    std::fprintf(stderr, "zepra-terminal: %s\n(zepra-terminal --help shows the options)\n",
                 error.c_str());
    return kUsageStatus;
  }
  if (request == TerminalRequest::kHelp) {
    std::fputs(TerminalUsage().c_str(), stdout);
    return 0;
  }
  if (request == TerminalRequest::kVersion) {
    std::printf("%s\n", VersionText("zepra-terminal").c_str());
    return 0;
  }
  auto line = options.device.empty()
                  ? TerminalLine::OpenPseudoTerminal(error)
                  : TerminalLine::OpenDevice(options.device, options.baud, error);
  if (!line) {
    std::fprintf(stderr, "zepra-terminal: %s\n", error.c_str());
    return 1;
  }
  std::optional<TerminalLine> device =
      options.tapDevice.empty()
          ? std::nullopt
          : TerminalLine::OpenDevice(options.tapDevice, options.baud, error);
  if (!options.tapDevice.empty()) {
    if (!device) {
      std::fprintf(stderr, "zepra-terminal: %s\n", error.c_str());
      return 1;
    }
  }
  std::printf("zepra-terminal: %s on %s (e.g. ZEPRA_COM3=%s)\n",
              device ? ("relaying to " + options.tapDevice).c_str() : "listening",
              line->devicePath().c_str(), line->devicePath().c_str());
  std::fflush(stdout);
  if (!options.pathFile.empty()) std::ofstream(options.pathFile) << line->devicePath() << "\n";
  std::FILE* out = options.transcriptPath.empty()
                       ? stdout
                       : std::fopen(options.transcriptPath.c_str(), "ab");
  if (out == nullptr) {
    std::fprintf(stderr, "zepra-terminal: cannot write %s\n", options.transcriptPath.c_str());
    return kUsageStatus;
  }
  Transcript transcript(out, KoreanCode::kJohab, options.transcriptFormat);
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  bool good = false;
  if (device) {
    good = RunSerialTap(*line, *device, transcript, stopRequested);
  } else {
    TerminalSimulator simulator(*line, options.script, transcript);
    good = simulator.Run(stopRequested);
  }
  if (out != stdout) std::fclose(out);
  return good ? 0 : 1;
}
