// zepra approve and zepra framed: one request through DataProcess or wDataProcess, with the
// outcome class of the result.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/common/approval_wire.h"
#include "tools/common/bytes.h"
#include "tools/common/framed_wire.h"
#include "tools/common/tcp.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/command_transcript.h"
#include "tools/zepra_cli/commands.h"
#include "tools/zepra_cli/connection_tap.h"
#include "tools/zepra_cli/outcome.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

// The options of the command, besides --help and --json.
constexpr OptionRule kHostCommandOptions[] = {
    Valued("host"), Valued("port"),         Valued("transcript"), Valued("transcript-format"),
    Valued("pcap"), Flag("show-card-data"), Flag("direct")};

// Buffer size for both commands: RunApprove and RunFramed allocate it zero-filled, and the code
// that measures a reply counts on the zeros after it.
constexpr std::size_t kReplyBufferSize = 2048;  // the library asks for at least 1025
// Counted in code page 949 bytes after conversion, not in typed characters. A Hangul syllable is
// two bytes there, so 511 of them (1022 bytes) pass and 512 do not.
constexpr std::size_t kLongestFramedRequest = 1022;

// Filled by ReadTarget, then read by the library call and by Conclude. Once ReadTarget has
// returned nullopt, `request` holds code page 949 bytes with no zero byte among them; it may still
// be empty, which only RunFramed refuses.
struct HostTarget {
  std::string address;
  int port = 0;
  Bytes request;
  OutputMode mode;
  bool tapped = true;
  TapSettings tap;
};

// The options every host command shares; nullopt when the command is to run.
std::optional<int> ReadTarget(const Command& command, const std::vector<std::string>& words,
                              HostTarget& target, CommandTranscript& transcript) {
  Arguments arguments;
  // A value here is the exit status of a run that is already over, such as a help request or a bad
  // option; the callers return it unchanged.
  if (auto done = ParseOrExplain(command, words, kHostCommandOptions, arguments)) {
    return done;
  }
  std::string error;
  const auto port = HostPortWithOneOperand(arguments, "request", error);
  if (!port) return UsageError(command, error);
  // Refused before transcript.Open is called, so a contradictory command line does not get as far
  // as the output files.
  if (arguments.Has("pcap") && arguments.Has("direct")) {
    return UsageError(command, "--pcap captures the command's tap: it cannot go with --direct");
  }
  if (!transcript.Open(arguments, error)) return UsageError(command, error);
  target.address = arguments.Value("host").value_or("127.0.0.1");
  target.port = *port;
  target.mode = {arguments.Has("json"), arguments.Has("show-card-data")};
  target.tapped = !arguments.Has("direct");
  // Asked for only after Open has accepted the options. The tap settings refer to what the
  // transcript set up, so both stay in the same scope in RunApprove and RunFramed.
  target.tap.capture = transcript.capture();
  target.tap.showCardData = target.mode.showCardData;
  // Indexing [0] relies on HostPortWithOneOperand having accepted the command line above; the
  // operand count is not checked again here.
  if (!TypedTextToCp949(arguments.positionals()[0], target.request, error)) {
    return UsageError(command, error);
  }
  // Both library functions get the request through c_str(), with no length. With a zero inside,
  // AB, zero, CD would end after AB for a reader of C strings, while the output here would still
  // show all five bytes.
  if (target.request.find('\0') != Bytes::npos) {
    return UsageError(command, "a request cannot hold a zero byte");
  }
  return std::nullopt;
}

// Length of an approval reply in a zero-filled buffer: up to its first ETX, EOT, CR or LF,
// else up to the first zero byte of the longest receive.
std::size_t ApprovalReplyLength(std::string_view buffer) {
  // value_or takes an already computed argument, so strnlen runs even when an end mark was found.
  // The view must therefore reach over kLongestReceive bytes or hold a zero earlier, which is why
  // the caller passes the whole reply buffer and not a shortened view.
  return ApprovalReplyEnd(buffer).value_or(strnlen(buffer.data(), kLongestReceive));
}

// The end of every host command: the outcome on standard error, the JSON object, the status.
int Conclude(const HostTarget& target, Outcome outcome, JsonObject& json,
             const std::string& failure) {
  // The address hint is worked out for failures only. An empty `failure` means success, and then
  // nothing goes to standard error.
  const std::string hint = outcome == Outcome::kComplete ? "" : AddressHint(target.address);
  if (!failure.empty()) PrintError(failure, target.mode);
  if (!hint.empty()) PrintError(hint, target.mode);
  if (outcome != Outcome::kComplete) PrintError(OutcomeAdvice(outcome));
  // These members come after those the caller has added, and PrintJson follows, so the object must
  // be otherwise finished by now. The status in the JSON and the returned one come from the same
  // function and cannot differ.
  json.Add("outcome", OutcomeName(outcome)).Add("exit_status", ExitStatusOf(outcome));
  if (!hint.empty()) json.Add("hint", hint);
  PrintJson(target.mode, json);
  return ExitStatusOf(outcome);
}

// Runs the exchange first and prints afterwards: request, then either the reply or the failure
// reply, then Conclude. The JSON object is built alongside in the same order.
int RunApprove(const std::vector<std::string>& words) {
  HostTarget target;
  CommandTranscript transcript;
  if (auto done = ReadTarget(kApproveCommand, words, target, transcript)) return *done;
  std::vector<char> reply(kReplyBufferSize, '\0');
  Bytes replySeen;  // what the host sent before the library ended, when a tap saw it
  // The callback must use the address and port it is given, not those in `target`: with the tap
  // on, the library has to connect to the tap for the bytes to be seen.
  const int result = CallThroughTap(
      target.tapped, target.address, target.port, StreamProtocol::kApproval, transcript.get(),
      "approval#1",
      [&](Direction direction, const SplitMessage& message) {
        // Only the first message towards the library is kept; later ones, such as the host's
        // closing EOT, must not replace the reply.
        if (direction == Direction::kToLibrary && replySeen.empty()) replySeen = message.bytes;
      },
      [&](const char* address, int port) {
        return DataProcess(address, port, target.request.c_str(), reply.data());
      },
      target.tap);
  // Covers all 2048 bytes, not just those up to a zero, because the failure reply's parts are
  // looked up by position and ClassifyApproval wants at least 512 readable bytes for some
  // requests.
  const std::string_view buffer(reply.data(), reply.size());
  const Outcome outcome = ClassifyApproval(result, target.request, buffer);
  JsonObject json;
  json.Add("command", "approve").Add("host", Shown(target.address, target.mode));
  json.Add("port", target.port);
  json.Add("result", result).AddJson("request", BytesJson(target.request, target.mode));
  PrintBytes("request", target.request, target.mode);
  // The same test that makes ClassifyApproval return kComplete, so the branch taken and the
  // outcome agree.
  if (result == 1) {
    const std::string_view answer(reply.data(), ApprovalReplyLength(buffer));
    PrintBytes("reply", answer, target.mode);
    PrintLine(target.mode, "outcome: complete (reply, ACK and EOT)");
    json.AddJson("reply", BytesJson(answer, target.mode));
    return Conclude(target, outcome, json, "");
  }
  const std::string code(FailureReplyCode(target.request, buffer));
  const std::string text(FailureReplyText(target.request, buffer));
  const std::size_t written = FailureReplyLength(target.request, buffer);
  PrintBytes("failure reply", buffer.substr(0, written), target.mode);
  JsonObject failure;
  // The member is left out when the request's kind of failure reply has no code, so a reader of
  // the JSON must not expect it.
  if (!code.empty()) failure.Add("reply_code", code);
  failure.Add("text", text).AddJson("bytes", BytesJson(buffer.substr(0, written), target.mode));
  json.AddJson("failure", failure.Text());
  // A reply can arrive and the call still fail, for instance with "Read EOT From Host Error."; the
  // buffer then holds the failure reply, and this copy is what remains of the host's answer.
  if (!replySeen.empty()) {
    PrintBytes("reply received before the failure, now under the failure reply", replySeen,
               target.mode);
    json.AddJson("reply_before_failure", BytesJson(replySeen, target.mode));
  }
  // With code XX06 the line ends in "reply code XX06, " and the text; without a code it ends in
  // the text alone.
  return Conclude(target, outcome, json,
                  "zepra approve: DataProcess failed: " +
                      (code.empty() ? text : "reply code " + code + ", " + text));
}

int RunFramed(const std::vector<std::string>& words) {
  HostTarget target;
  CommandTranscript transcript;
  if (auto done = ReadTarget(kFramedCommand, words, target, transcript)) return *done;
  // Checked before the library is called, so a request of the wrong size ends as a usage error and
  // no connection is made. ReadTarget lets an empty one through.
  if (target.request.empty() || target.request.size() > kLongestFramedRequest) {
    return UsageError(kFramedCommand, "a request has 1 to 1022 bytes (" +
                                          std::to_string(target.request.size()) + " given)");
  }
  std::vector<char> reply(kReplyBufferSize, '\0');
  // No message callback is given here: unlike RunApprove, this command does not report a reply
  // seen before a failure.
  const int result = CallThroughTap(
      target.tapped, target.address, target.port, StreamProtocol::kFramed, transcript.get(),
      "framed#1", {},
      [&](const char* address, int port) {
        return wDataProcess(address, port, target.request.c_str(), reply.data());
      },
      target.tap);
  // The zeros after the text do no harm, since the failure table is compared with the start of the
  // buffer only.
  const Outcome outcome = ClassifyFramed(result, std::string_view(reply.data(), reply.size()));
  JsonObject json;
  json.Add("command", "framed").Add("host", Shown(target.address, target.mode));
  json.Add("port", target.port);
  json.Add("result", result).AddJson("request", BytesJson(target.request, target.mode));
  PrintBytes("request (sent with its CRC-16)", target.request, target.mode);
  if (result == 1) {
    // The length comes from FrameLength and not from a search for a zero, because a check byte can
    // itself be zero and would cut the frame short.
    const std::string_view frame(reply.data(), FrameLength({reply.data(), reply.size()}));
    PrintBytes("reply frame (leading byte, body, check)", frame, target.mode, kFrameCheckBytes);
    PrintLine(target.mode, "outcome: complete (check matched, ACK sent)");
    json.AddJson("reply", BytesJson(frame, target.mode, kFrameCheckBytes));
    return Conclude(target, outcome, json, "");
  }
  const std::string text = TextInBuffer(reply.data(), reply.size());
  json.Add("text", text);
  return Conclude(target, outcome, json, "zepra framed: wDataProcess failed: " + text);
}

}  // namespace

// The exit statuses in this text repeat ExitStatusOf and have to change with it.
const Command kApproveCommand = {
    "approve", "one approval request to the host (DataProcess)",
    "usage: zepra approve --port P [--host A] [--transcript FILE] [--transcript-format F]\n"
    "                     [--pcap FILE] [--direct] [--show-card-data] [--json] REQUEST\n"
    "  Sends REQUEST (escapes \\x02, <ETX>; UTF-8 recoded to code page 949) to the host at\n"
    "  the IPv4 address A (default 127.0.0.1) port P, and prints the reply, or the failure\n"
    "  reply's code and text, with the outcome: complete (exit 0), not sent (1), unknown (2).\n"
    "  The library's connection goes through a tap on 127.0.0.1 that relays every byte: a\n"
    "  reply that the failure reply covers is shown too. --direct: no tap.\n"
    "  --transcript FILE: log both directions to FILE (text, or json with\n"
    "  --transcript-format json); --pcap FILE: write them to FILE as a network capture\n"
    "  (pcapng) for Wireshark with the zepra.lua dissector. Card numbers are masked\n"
    "  unless --show-card-data (the transcript's always); --json prints one JSON object\n"
    "  on standard output.\n",
    RunApprove};

// The range 1 to 1022 stands here, in kLongestFramedRequest and in RunFramed's error text; change
// all three together.
const Command kFramedCommand = {
    "framed", "one framed, CRC-16 checked request (wDataProcess)",
    "usage: zepra framed --port P [--host A] [--transcript FILE] [--transcript-format F]\n"
    "                    [--pcap FILE] [--direct] [--show-card-data] [--json] REQUEST\n"
    "  Sends REQUEST (1 to 1022 bytes, escapes as for approve) as a frame with its CRC-16\n"
    "  after the host's ENQ, and prints the reply frame with its check in hex, or the\n"
    "  library's failure text, with the outcome (exit 0, 1 or 2 as for approve).\n",
    RunFramed};

}  // namespace zepra::tools::cli
