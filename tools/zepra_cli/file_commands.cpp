// zepra send-file and zepra receive-file: settlement files with the host, with progress
// counted by the command's tap and the outcome class of the result.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/command_transcript.h"
#include "tools/zepra_cli/commands.h"
#include "tools/zepra_cli/connection_tap.h"
#include "tools/zepra_cli/outcome.h"
#include "tools/zepra_cli/progress_display.h"
#include "tools/zepra_cli/system_text.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

// The options of the command, besides --help and --json.
constexpr OptionRule kTransferOptions[] = {
    Valued("host"), Valued("port"),       Valued("prefix"),
    Valued("spec"), Valued("transcript"), Valued("transcript-format"),
    Valued("pcap"), Flag("direct"),       Flag("no-progress")};

// Sends or receives a settlement file through the library and reports how it went. Both commands
// share RunTransfer and differ in the library function and the `receiving` flag. The options are
// checked first, then the file's size is noted, the call is made with a counter watching its
// messages, and result and text are classed into an outcome that sets the exit status. The size
// has to be taken before the call, since a failed receive is judged by how much the file grew.
constexpr std::size_t kPrefixLength = 10;
constexpr std::size_t kSpecLength = 11;
constexpr const char* kDefaultPrefix = "ZEPRA00001";
// One kind letter, two blanks and the eight characters SETTLE01 make the 11 bytes of kSpecLength.
constexpr const char* kDefaultSpec = "E  SETTLE01";  // kind E, two unread, eight for the name
constexpr std::size_t kResultRoom = 1024;            // 33 at least, and 17 more than the path

using Transfer = int(ZEPRA_CALL*)(const char*, int, const char*, const char*, const char*,
                                  char*);

// What a transfer command was asked for.
struct TransferRequest {
  // Filled by ReadTransferRequest once every check has passed, and only read after that.
  int port = 0;
  std::string prefix;  // 10 bytes, padded with spaces
  std::string spec;    // 11 bytes, padded with spaces
  std::string path;    // as typed (UTF-8), and as the library opens it
  std::string libraryPath;
  std::string address;
  OutputMode mode;
  // False with --direct: CallThroughTap is then told to leave the tap out.
  bool tapped = true;
  bool showProgress = true;
};

// The options of a transfer; nullopt when the command is to run.
std::optional<int> ReadTransferRequest(const Command& command,
                                       const std::vector<std::string>& words,
                                       TransferRequest& request,
                                       CommandTranscript& transcript) {
  // The checks run from the command line outward: syntax, port and operand, lengths, clashes
  // between files, and last the opening of the transcript. A value returned here is the exit
  // status of a command that ends without a transfer.
  Arguments arguments;
  if (auto done = ParseOrExplain(command, words, kTransferOptions, arguments)) return done;
  std::string error;
  const auto port = HostPortWithOneOperand(arguments, "file", error);
  if (!port) return UsageError(command, error);
  request.prefix = arguments.Value("prefix").value_or(kDefaultPrefix);
  request.spec = arguments.Value("spec").value_or(kDefaultSpec);
  // The lengths are tested before the padding below, because resize would silently cut a longer
  // value to size.
  if (request.prefix.size() > kPrefixLength) {
    return UsageError(command, BadValue(request.prefix, "--prefix", "at most 10 characters"));
  }
  if (request.spec.size() > kSpecLength) {
    return UsageError(command, BadValue(request.spec, "--spec",
                                        "at most 11 characters (kind letter, two unread, "
                                        "eight naming the file)"));
  }
  // The transcript and the capture are never the settlement file: it would be sent, or
  // received into.
  for (const char* option : {"transcript", "pcap"}) {
    const auto output = arguments.Value(option);
    std::error_code unused;
    // Two tests, as each covers what the other cannot. Equal text catches a file that does not
    // exist yet, as is usual for a receive; equivalent catches one existing file named in two
    // ways, such as a link or a relative path. When it cannot compare, the error_code overload
    // returns false and does not throw.
    if (output && (*output == arguments.positionals()[0] ||
                   std::filesystem::equivalent(
                       std::filesystem::u8path(*output),
                       std::filesystem::u8path(arguments.positionals()[0]), unused))) {
      return UsageError(command,
                        "--" + std::string(option) + " names the settlement file itself");
    }
  }
  if (arguments.Has("pcap") && arguments.Has("direct")) {
    return UsageError(command, "--pcap captures the command's tap: it cannot go with --direct");
  }
  // Opened only after the refusals above, so a command refused there never gets as far as its
  // output files.
  if (!transcript.Open(arguments, error)) return UsageError(command, error);
  // A short prefix is filled with blanks at the end: "ZEPRA1" becomes those six characters and
  // four spaces.
  request.prefix.resize(kPrefixLength, ' ');  // the library reads 10 and 11 bytes of them
  request.spec.resize(kSpecLength, ' ');
  request.port = *port;
  request.path = arguments.positionals()[0];
  // Both forms are kept: `path` for messages and size checks, `libraryPath` for the library's own
  // open.
  request.libraryPath = LibraryPath(request.path);
  request.address = arguments.Value("host").value_or("127.0.0.1");
  // The second member stays false, as these commands have no --show-card-data option.
  request.mode = {arguments.Has("json"), false};
  request.tapped = !arguments.Has("direct");
  request.showProgress = !arguments.Has("no-progress");
  return std::nullopt;
}

// The library's call through the command's tap, with progress; its result and text.
int CallTransfer(const TransferRequest& request, Transfer transfer, bool receiving,
                 CommandTranscript& transcript, std::string& text) {
  // The text may contain the path, so the buffer grows with the longer of its two forms: a path of
  // 300 bytes gives 1324. It is zero-filled, which leaves a terminator after whatever shorter text
  // is written.
  std::vector<char> resultText(
      kResultRoom + std::max(request.path.size(), request.libraryPath.size()), '\0');
  ProgressDisplay progress(stderr);
  TransferCounter counter;
  // The lambdas capture by reference, which holds because everything they use outlives this call.
  const int result = CallThroughTap(
      request.tapped, request.address, request.port, StreamProtocol::kSettlement,
      transcript.get(), receiving ? "settlement#receive" : "settlement#send",
      [&](Direction direction, const SplitMessage& message) {
        // Counted even with --no-progress; only the display is left out. A message that yields no
        // count shows nothing.
        const auto now = counter.Count(direction, message);
        if (now && request.showProgress) progress.Show(*now);
      },
      [&](const char* host, int hostPort) {
        // Calls with the host and port it is handed and not with those of `request`, so that the
        // connection can be led through the tap.
        return transfer(host, hostPort, request.prefix.c_str(), request.libraryPath.c_str(),
                        request.spec.c_str(), resultText.data());
      },
      TapSettings{kConnectLimitMs, transcript.capture(), false});
  // Ends the progress display before the caller prints anything, as both write to standard error.
  progress.End();
  text = TextInBuffer(resultText.data(), resultText.size());
  return result;
}

// A failed receive leaves the records of the blocks acknowledged before the failure in the
// file: a retry would append them again, so the command says how far to cut it back.
void ReportGrownFile(const TransferRequest& request, long long sizeBefore, JsonObject& json) {
  // A negative size counts as 0, so a file that was not there before is to be cut back to nothing.
  // With 1520 bytes before and 2432 after, the advice is to cut back to 1520; if the file did not
  // grow, nothing is printed or added to the JSON.
  const long long sizeAfter = FileSize(request.path);
  const long long keep = std::max(sizeBefore, 0LL);
  if (sizeAfter <= keep) return;
  PrintError("the file grew from " + std::to_string(keep) + " to " + std::to_string(sizeAfter) +
             " bytes: cut it back to " + std::to_string(keep) +
             " bytes before retrying, or the retry appends those records twice");
  json.Add("size_before", keep).Add("size_after", sizeAfter);
}

// Both commands run here. `receiving` has to match `transfer`, since it picks the classifier, the
// function name in messages and the check for a grown file.
int RunTransfer(const Command& command, const std::vector<std::string>& words,
                Transfer transfer, bool receiving) {
  TransferRequest request;
  CommandTranscript transcript;
  if (auto done = ReadTransferRequest(command, words, request, transcript)) return *done;
  const long long sizeBefore = FileSize(request.path);
  std::string text;
  const int result = CallTransfer(request, transfer, receiving, transcript, text);
  // Sending and receiving are classed apart because a send can end unknown, when the end of the
  // file went out and no confirmation came back.
  const Outcome outcome =
      receiving ? ClassifyFileReceive(result, text) : ClassifyFileSend(result, text);
  JsonObject json;
  json.Add("command", command.name).Add("host", Shown(request.address, request.mode));
  json.Add("port", request.port);
  // The result text may name the file ("File Open Error(path)"): masked as the path is.
  json.Add("file", Shown(request.path, request.mode)).Add("result", result);
  json.Add("text", ReadableBytes(Shown(text, request.mode)));
  // Only 1 is success for either library function; every other value takes the failure path.
  if (result == 1) {
    PrintLine(request.mode, std::string(command.name) +
                                " complete: " + ReadableBytes(Shown(text, request.mode)));
  } else {
    PrintError("zepra " + std::string(command.name) + ": " +
               (receiving ? "EDIRecvDataProcess" : "EDISendDataProcess") +
               " failed: " + ReadableBytes(text));
  }
  if (receiving && result != 1) ReportGrownFile(request, sizeBefore, json);
  // The address hint is looked up only after a failure, and an empty one leaves neither a line nor
  // a JSON field.
  const std::string hint = result != 1 ? AddressHint(request.address) : "";
  if (!hint.empty()) {
    PrintError(hint);
    json.Add("hint", hint);
  }
  if (outcome != Outcome::kComplete) PrintError(OutcomeAdvice(outcome));
  json.Add("outcome", OutcomeName(outcome)).Add("exit_status", ExitStatusOf(outcome));
  PrintJson(request.mode, json);
  // The exit status comes from the outcome and not from `result`, so a script can tell a file not
  // sent (1) from one whose fate is unknown (2).
  return ExitStatusOf(outcome);
}

int RunSendFile(const std::vector<std::string>& words) {
  return RunTransfer(kSendFileCommand, words, &EDISendDataProcess, false);
}

int RunReceiveFile(const std::vector<std::string>& words) {
  return RunTransfer(kReceiveFileCommand, words, &EDIRecvDataProcess, true);
}

}  // namespace

// The usage text repeats kDefaultPrefix, kDefaultSpec and the exit statuses, so it has to change
// along with them.
const Command kSendFileCommand = {
    "send-file", "send a settlement file to the host (EDISendDataProcess)",
    "usage: zepra send-file --port P [--host A] [--prefix TEXT] [--spec TEXT]\n"
    "                       [--transcript FILE] [--transcript-format F] [--pcap FILE]\n"
    "                       [--no-progress] [--direct] [--json] FILE\n"
    "  Sends FILE (lines of 150 bytes and CR LF) to the host in blocks of six records.\n"
    "  --prefix: the 10 characters heading every message (default ZEPRA00001)\n"
    "  --spec: kind letter E or D, two unread characters, eight characters naming the\n"
    "  file (default \"E  SETTLE01\"). Progress (records and blocks) goes to standard\n"
    "  error, counted by a tap on 127.0.0.1 that relays the connection (--direct: no tap,\n"
    "  no progress). --transcript and --pcap as for approve (card data always masked).\n"
    "  Outcome: complete (exit 0), not sent (1), unknown (2: the end of the file went out\n"
    "  and no confirmation came back).\n",
    RunSendFile};

// Receiving appends, so FILE may already hold records; the advice after a failure keeps those and
// drops only what the failed run added.
const Command kReceiveFileCommand = {
    "receive-file", "fetch a settlement file from the host (EDIRecvDataProcess)",
    "usage: zepra receive-file --port P [--host A] [--prefix TEXT] [--spec TEXT]\n"
    "                          [--transcript FILE] [--transcript-format F] [--pcap FILE]\n"
    "                          [--no-progress] [--direct] [--json] FILE\n"
    "  Fetches the file that --spec names (as for send-file) and appends its records to\n"
    "  FILE, with progress as for send-file. A failure (exit 1) leaves the blocks received\n"
    "  before it in FILE: the command says how far to cut it back before a retry.\n",
    RunReceiveFile};

}  // namespace zepra::tools::cli
