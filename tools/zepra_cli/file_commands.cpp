// zepra send-file and zepra receive-file: settlement files with the host, with progress.
#include <cstdio>
#include <vector>

#include "edi/file_receive.h"
#include "edi/file_send.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/commands.h"
#include "tools/zepra_cli/progress_display.h"

namespace zepra::tools::cli {
namespace {

constexpr std::size_t kPrefixLength = 10;
constexpr std::size_t kSpecLength = 11;
constexpr const char* kDefaultPrefix = "ZEPRA00001";
constexpr const char* kDefaultSpec = "E  SETTLE01";  // kind E, two unread, eight for the name
constexpr std::size_t kResultRoom = 1024;            // 33 at least, and 17 more than the path

using Transfer = int (*)(const char*, int, const char*, const char*, const char*, char*,
                         const edi::ProgressReporter*);

int RunTransfer(const Command& command, const std::vector<std::string>& words,
                Transfer transfer) {
  Arguments arguments;
  if (auto done =
          ParseOrExplain(command, words, {"host", "port", "prefix", "spec"}, {}, arguments)) {
    return *done;
  }
  const auto port = arguments.Number("port", -1);
  if (!port || *port <= 0 || *port > 65535 || arguments.positionals().size() != 1) {
    std::fprintf(stderr, "zepra %s: give --port and one file\n%s", command.name, command.usage);
    return kMisuse;
  }
  std::string prefix = arguments.Value("prefix").value_or(kDefaultPrefix);
  std::string spec = arguments.Value("spec").value_or(kDefaultSpec);
  if (prefix.size() > kPrefixLength || spec.size() > kSpecLength) {
    std::fprintf(stderr, "zepra %s: --prefix has at most 10 characters, --spec at most 11\n",
                 command.name);
    return kMisuse;
  }
  prefix.resize(kPrefixLength, ' ');  // the library reads 10 and 11 bytes of them
  spec.resize(kSpecLength, ' ');
  const std::string& path = arguments.positionals()[0];
  const std::string address = arguments.Value("host").value_or("127.0.0.1");
  std::vector<char> resultText(kResultRoom + path.size(), '\0');
  int result = 0;
  {
    ProgressDisplay progress(stderr);
    result = transfer(address.c_str(), static_cast<int>(*port), prefix.c_str(), path.c_str(),
                      spec.c_str(), resultText.data(), progress.reporter());
  }
  const std::string text = TextInBuffer(resultText.data(), resultText.size());
  std::printf("%s %s: %s\n", command.name, result == 1 ? "complete" : "failed",
              Cp949ForReading(text).c_str());
  return result == 1 ? kSuccess : kFailure;
}

int RunSendFile(const std::vector<std::string>& words) {
  return RunTransfer(kSendFileCommand, words, &edi::SendSettlementFile);
}

int RunReceiveFile(const std::vector<std::string>& words) {
  return RunTransfer(kReceiveFileCommand, words, &edi::ReceiveSettlementFile);
}

}  // namespace

const Command kSendFileCommand = {
    "send-file", "send a settlement file to the host (EDISendDataProcess)",
    "usage: zepra send-file --port P [--host A] [--prefix TEXT] [--spec TEXT] FILE\n"
    "  Sends FILE (lines of 150 bytes and CR LF) to the host in blocks of six records.\n"
    "  --prefix: the 10 characters heading every message (default ZEPRA00001)\n"
    "  --spec: kind letter E or D, two unread characters, eight characters naming the\n"
    "  file (default \"E  SETTLE01\"). Shows the records and blocks done as they go.\n",
    RunSendFile};

const Command kReceiveFileCommand = {
    "receive-file", "fetch a settlement file from the host (EDIRecvDataProcess)",
    "usage: zepra receive-file --port P [--host A] [--prefix TEXT] [--spec TEXT] FILE\n"
    "  Fetches the file that --spec names (as for send-file) and appends its records to\n"
    "  FILE. Shows the records and blocks received as they come.\n",
    RunReceiveFile};

}  // namespace zepra::tools::cli
