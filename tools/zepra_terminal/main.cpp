// zepra-terminal: a card-terminal simulator on a pseudo-terminal or a serial device.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/zepra_terminal/terminal_simulator.h"

namespace {

std::atomic<bool> stopRequested{false};
void RequestStop(int) { stopRequested.store(true); }

constexpr const char* kUsage =
    "usage: zepra-terminal [options]\n"
    "Simulates the card terminal on ZEPRA's serial link: takes the library's messages\n"
    "(text, ETX, LRC), checks the LRC, logs them with Johab decoded to UTF-8, answers ACK\n"
    "and a scripted reply (STX, text in Johab, ETX).\n\n"
    "  --device PATH     use a serial device instead of a new pseudo-terminal\n"
    "  --baud N          its speed (default 9600)\n"
    "  --reply TEXT      a reply in UTF-8 (escapes \\x03, <ETX>); repeat for several,\n"
    "                    used in turn, the last one again when all are used\n"
    "  --script FILE     replies from FILE, one per line (# starts a comment)\n"
    "  --no-ack          do not acknowledge the library's messages\n"
    "  --delay MS        pause before each reply\n"
    "  --path-file FILE  write the device path to FILE as well\n"
    "  --transcript FILE write the log to FILE (default standard output)\n"
    "  --help            this text\n\n"
    "It prints the device path; point the library at it with ZEPRA_COM<n>=PATH.\n";

// A whole decimal number from `low` to `high`, or exits with a usage error.
int NumberOption(const std::string& option, const std::string& text, int low, int high) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < low || value > high) {
    std::fprintf(stderr, "zepra-terminal: %s takes a number from %d to %d\n", option.c_str(),
                 low, high);
    std::exit(2);
  }
  return static_cast<int>(value);
}

bool LoadScript(const std::string& path, std::vector<std::string>& replies) {
  std::ifstream file(path);
  if (!file) return false;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    replies.push_back(line);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zepra::tools;
  using namespace zepra::tools::terminal;
  TerminalScript script;
  std::string device, pathFile, transcriptPath;
  int baud = 9600;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zepra-terminal: %s needs a value\n", argument.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (argument == "--device") {
      device = value();
    } else if (argument == "--baud") {
      baud = NumberOption(argument, value(), 50, 4000000);
    } else if (argument == "--reply") {
      script.replies.push_back(value());
    } else if (argument == "--script") {
      const std::string path = value();
      if (!LoadScript(path, script.replies)) {
        std::fprintf(stderr, "zepra-terminal: cannot read %s\n", path.c_str());
        return 2;
      }
    } else if (argument == "--no-ack") {
      script.acknowledge = false;
    } else if (argument == "--delay") {
      script.replyDelayMs = NumberOption(argument, value(), 0, 120000);
    } else if (argument == "--path-file") {
      pathFile = value();
    } else if (argument == "--transcript") {
      transcriptPath = value();
    } else {
      std::fprintf(stderr, "zepra-terminal: unknown option %s (see --help)\n", argv[i]);
      return 2;
    }
  }
  for (const auto& reply : script.replies) {
    if (!EncodeReply(reply)) {
      std::fprintf(stderr, "zepra-terminal: the reply \"%s\" cannot be sent in Johab\n",
                   reply.c_str());
      return 2;
    }
  }
  std::string error;
  auto line = device.empty() ? TerminalLine::OpenPseudoTerminal(error)
                             : TerminalLine::OpenDevice(device, baud, error);
  if (!line) {
    std::fprintf(stderr, "zepra-terminal: %s\n", error.c_str());
    return 1;
  }
  std::printf("zepra-terminal: listening on %s (e.g. ZEPRA_COM3=%s)\n",
              line->devicePath().c_str(), line->devicePath().c_str());
  std::fflush(stdout);
  if (!pathFile.empty()) std::ofstream(pathFile) << line->devicePath() << "\n";
  std::FILE* out = transcriptPath.empty() ? stdout : std::fopen(transcriptPath.c_str(), "ab");
  if (out == nullptr) {
    std::fprintf(stderr, "zepra-terminal: cannot write %s\n", transcriptPath.c_str());
    return 2;
  }
  Transcript transcript(out, KoreanCode::kJohab);
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  TerminalSimulator simulator(*line, script, transcript);
  const bool good = simulator.Run(stopRequested);
  if (out != stdout) std::fclose(out);
  return good ? 0 : 1;
}
