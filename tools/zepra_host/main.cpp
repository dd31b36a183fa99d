// zepra-host: the card-approval host simulator for ZEPRA.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>

#include "tools/common/capture_file.h"
#include "tools/zepra_host/host_simulator.h"

namespace {

// Turns the command line into a running simulator: options, transcript, listeners, port report,
// then the serving loop until a signal or the connection limit ends it. The ports are reported
// only after Listen has succeeded, so whoever reads them can connect at once. This flag is the one
// link between the signal handler and the loop, which polls it.
std::atomic<bool> stopRequested{false};

// Does no more than set the flag, since little else is allowed inside a signal handler; closing
// down happens in main after Serve returns.
void RequestStop(int) { stopRequested.store(true); }

}  // namespace

int main(int argc, char** argv) {
  using namespace zepra::tools;
  using namespace zepra::tools::host;
  HostOptions options;
  if (const auto status =
          StartProgram("zepra-host", argc, argv, &ParseHostArguments, HostUsage(), options)) {
    return *status;
  }
  std::string error;
  std::FILE* transcriptFile = stdout;
  if (!options.transcriptPath.empty()) {
    transcriptFile = OpenTranscriptOutput(options.transcriptPath, error);
    if (transcriptFile == nullptr) {
      std::fprintf(stderr, "zepra-host: cannot write %s: %s\n", options.transcriptPath.c_str(),
                   error.c_str());
      return kProgramUsageStatus;
    }
  }
  Transcript transcript(transcriptFile, KoreanCode::kCp949, options.transcriptFormat);
  std::unique_ptr<CaptureFile> capture;
  if (!OpenProgramCapture("zepra-host", options.capturePath, CaptureLink::kEthernet, capture)) {
    return kProgramUsageStatus;
  }
  HostSimulator simulator(options, transcript, capture.get());
  if (!simulator.Listen(error)) {
    std::fprintf(stderr, "zepra-host: %s\n", error.c_str());
    return kProgramUsageStatus;
  }
  for (const Protocol protocol :
       {Protocol::kApproval, Protocol::kFramed, Protocol::kSettlement}) {
    if (const auto port = simulator.PortOf(protocol)) {
      const auto forward = options.forwards.find(protocol);
      const std::string relayed = forward == options.forwards.end()
                                      ? std::string()
                                      : ", relayed to " + forward->second.address + ":" +
                                            std::to_string(forward->second.port);
      std::printf("zepra-host: %s exchange on %s:%u%s\n", ProtocolName(protocol),
                  options.address.c_str(), static_cast<unsigned>(*port), relayed.c_str());
    }
  }
  std::fflush(stdout);
  if (!options.portsFile.empty()) {
    // Written whole under a temporary name, so a reader never sees half of it.
    const std::string temporary = options.portsFile + ".tmp";
    std::ofstream(temporary) << simulator.PortsText();
    std::remove(options.portsFile.c_str());
    std::rename(temporary.c_str(), options.portsFile.c_str());
  }
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  simulator.Serve(stopRequested);
  if (transcriptFile != stdout) std::fclose(transcriptFile);
  int status = 0;
  if (transcript.lost() > 0) {
    std::fprintf(stderr, "zepra-host: %lu transcript entries were lost\n", transcript.lost());
    status = 1;
  }
  if (!CaptureLostNothing("zepra-host", capture.get())) status = 1;
  return status;
}
