// zepra serial open|read|write|exchange: the terminal link through the serial exports.
#include <cstdio>
#include <vector>

#include "tools/common/bytes.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/commands.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

constexpr std::size_t kLongestMessage = 1023;  // VBWriteCommBlock's room
constexpr std::size_t kReadArea = 1024;        // VBReadComm's longest message

struct LineSettings {
  int port = 0;
  int baud = 9600;
  int bits = 8;
  std::string parity = "N";
  std::string stopBits = "1";
};

// Opens the port for the life of the object, closes it after.
class OpenPort {
 public:
  explicit OpenPort(const LineSettings& line) : port_(line.port) {
    open_ = OpenConnection(nullptr, line.port, line.baud, line.bits, line.parity.c_str(),
                           line.stopBits.c_str()) != 0;
  }
  ~OpenPort() {
    if (open_) CloseConnection(nullptr, port_);
  }
  OpenPort(const OpenPort&) = delete;
  OpenPort& operator=(const OpenPort&) = delete;
  bool open() const { return open_; }

 private:
  int port_;
  bool open_ = false;
};

bool WriteMessage(const LineSettings& line, const Bytes& message) {
  const int result =
      VBWriteCommBlock(nullptr, message.data(), static_cast<int>(message.size()), line.port);
  PrintBytes("written (an LRC byte follows on the line)", message);
  if (result != 1) std::printf("VBWriteCommBlock failed\n");
  return result == 1;
}

bool ReadMessage(const LineSettings& line) {
  std::vector<char> target(kReadArea + 1, '\0');
  const int count = VBReadComm(nullptr, line.port, target.data());
  if (count < 0) {
    std::printf("VBReadComm: no message from the terminal (gave up waiting)\n");
    return false;
  }
  PrintBytes("read (converted to code page 949, ACK sent)",
             std::string_view(target.data(), static_cast<std::size_t>(count)));
  return true;
}

int RunSerial(const std::vector<std::string>& words) {
  Arguments arguments;
  if (auto done = ParseOrExplain(kSerialCommand, words,
                                 {"port", "baud", "bits", "parity", "stop"}, {}, arguments)) {
    return *done;
  }
  const auto& positionals = arguments.positionals();
  const std::string action = positionals.empty() ? "" : positionals[0];
  const bool needsText = action == "write" || action == "exchange";
  const bool known = action == "open" || action == "read" || needsText;
  const auto port = arguments.Number("port", -1);
  const auto baud = arguments.Number("baud", 9600);
  const auto bits = arguments.Number("bits", 8);
  if (!known || positionals.size() != (needsText ? 2u : 1u) || !port || *port < 1 ||
      *port > 10 || !baud || !bits) {
    std::fprintf(stderr, "zepra serial: an action, --port 1 to 10, and a message to write\n%s",
                 kSerialCommand.usage);
    return kMisuse;
  }
  LineSettings line{static_cast<int>(*port), static_cast<int>(*baud), static_cast<int>(*bits),
                    arguments.Value("parity").value_or("N"),
                    arguments.Value("stop").value_or("1")};
  Bytes message;
  if (needsText) {
    if (!TypedTextToCp949(positionals[1], message)) return kMisuse;
    if (message.size() > kLongestMessage) {
      std::fprintf(stderr, "zepra serial: at most %zu bytes\n", kLongestMessage);
      return kMisuse;
    }
  }
  OpenPort opened(line);
  if (!opened.open()) {
    std::printf("OpenConnection of port %d failed\n", line.port);
    return kFailure;
  }
  std::printf("port %d open (%d baud, %d bits, parity %s, stop bits %s)\n", line.port,
              line.baud, line.bits, line.parity.c_str(), line.stopBits.c_str());
  bool good = true;
  if (action == "write" || action == "exchange") good = WriteMessage(line, message);
  if (good && (action == "read" || action == "exchange")) good = ReadMessage(line);
  return good ? kSuccess : kFailure;
}

}  // namespace

const Command kSerialCommand = {
    "serial", "the terminal link (OpenConnection, VBWriteCommBlock, VBReadComm)",
    "usage: zepra serial open|read|write|exchange --port N [--baud B] [--bits 8]\n"
    "                    [--parity N] [--stop 1] [MESSAGE]\n"
    "  open: opens and closes port N (1 to 10). write MESSAGE: sends it with its LRC\n"
    "  (escapes \\x02, <ETX>; UTF-8 recoded to code page 949, then Johab by the library).\n"
    "  read: waits for one message up to ETX and acknowledges it. exchange: write, then\n"
    "  read. On Linux port N is the device in ZEPRA_COM<N> (default /dev/ttyS<N-1>).\n",
    RunSerial};

}  // namespace zepra::tools::cli
