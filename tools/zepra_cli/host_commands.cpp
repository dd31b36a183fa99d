// zepra approve and zepra framed: one request through DataProcess or wDataProcess.
#include <cstdio>
#include <cstring>

#include "tools/common/bytes.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/commands.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

constexpr std::size_t kReplyBufferSize = 2048;  // the library asks for at least 1025
constexpr std::size_t kLongestReply = 1025;
constexpr std::size_t kLongestFramedRequest = 1022;
// The failure record of the approval exchange: the reply code at 44 (requests beginning
// with "1" or "2") or at 75 (requests beginning with "30"), its text 16 bytes on.
constexpr std::size_t kRecordLength = 512;
constexpr std::size_t kCodeAt44 = 44;
constexpr std::size_t kCodeAt75 = 75;
constexpr std::size_t kReplyCodeWidth = 4;
constexpr std::size_t kTextAfterCode44 = 60;
constexpr std::size_t kTextAfterCode75 = 79;

struct HostTarget {
  std::string address;
  int port = 0;
  Bytes request;
};

std::optional<int> ReadTarget(const Command& command, const std::vector<std::string>& words,
                              HostTarget& target) {
  Arguments arguments;
  if (auto done = ParseOrExplain(command, words, {"host", "port"}, {}, arguments)) return done;
  const auto port = arguments.Number("port", -1);
  if (!port || *port <= 0 || *port > 65535 || arguments.positionals().size() != 1) {
    std::fprintf(stderr, "zepra %s: give --port and one request\n%s", command.name,
                 command.usage);
    return kMisuse;
  }
  target.address = arguments.Value("host").value_or("127.0.0.1");
  target.port = static_cast<int>(*port);
  if (!TypedTextToCp949(arguments.positionals()[0], target.request)) return kMisuse;
  if (target.request.find('\0') != Bytes::npos) {
    std::fprintf(stderr, "zepra %s: a request cannot hold a zero byte\n", command.name);
    return kMisuse;
  }
  return std::nullopt;
}

// Length of an approval reply in a zero-filled buffer: up to its first ETX, EOT, CR or LF.
std::size_t ApprovalReplyLength(const char* reply) {
  for (std::size_t i = 0; i < kLongestReply; ++i) {
    const char c = reply[i];
    if (c == kEtx || c == kEot || c == kCr || c == kLf) return i + 1;
  }
  return strnlen(reply, kLongestReply);
}

// Length of a reply frame: the receive ends at EOT, ENQ, ACK, LF or NAK, or two bytes after
// an ETX.
std::size_t FrameLength(const char* frame) {
  for (std::size_t i = 0; i < kLongestReply; ++i) {
    const char c = frame[i];
    if (c == kEot || c == kEnq || c == kAck || c == kLf || c == kNak) return i + 1;
    if (i >= 2 && frame[i - 2] == kEtx) return i + 1;
  }
  return kLongestReply;
}

void PrintApprovalFailure(const Bytes& request, const char* reply) {
  std::size_t codeAt = 0, textAt = 0;
  if (!request.empty() && (request[0] == '1' || request[0] == '2')) {
    codeAt = kCodeAt44;
    textAt = kTextAfterCode44;
  } else if (request.size() >= 2 && request[0] == '3' && request[1] == '0') {
    codeAt = kCodeAt75;
    textAt = kTextAfterCode75;
  }
  if (codeAt == 0) {
    std::printf("approval failed: %s\n", Cp949ForReading(TextInBuffer(reply, 64)).c_str());
    return;
  }
  const std::string code(reply + codeAt, kReplyCodeWidth);
  const std::string text = TextInBuffer(reply + textAt, kRecordLength - textAt);
  std::printf("approval failed: reply code %s, %s\n", code.c_str(), text.c_str());
  PrintBytes("failure record", std::string_view(reply, kRecordLength));
}

int RunApprove(const std::vector<std::string>& words) {
  HostTarget target;
  if (auto done = ReadTarget(kApproveCommand, words, target)) return *done;
  std::vector<char> reply(kReplyBufferSize, '\0');
  const int result =
      DataProcess(target.address.c_str(), target.port, target.request.c_str(), reply.data());
  PrintBytes("request", target.request);
  if (result != 1) {
    PrintApprovalFailure(target.request, reply.data());
    return kFailure;
  }
  PrintBytes("reply", std::string_view(reply.data(), ApprovalReplyLength(reply.data())));
  std::printf("approval exchange complete (reply, ACK, EOT)\n");
  return kSuccess;
}

int RunFramed(const std::vector<std::string>& words) {
  HostTarget target;
  if (auto done = ReadTarget(kFramedCommand, words, target)) return *done;
  if (target.request.empty() || target.request.size() > kLongestFramedRequest) {
    std::fprintf(stderr, "zepra framed: a request has 1 to 1022 bytes\n");
    return kMisuse;
  }
  std::vector<char> reply(kReplyBufferSize, '\0');
  const int result =
      wDataProcess(target.address.c_str(), target.port, target.request.c_str(), reply.data());
  PrintBytes("request", target.request);
  if (result != 1) {
    std::printf("framed exchange failed: %s\n",
                Cp949ForReading(TextInBuffer(reply.data(), kReplyBufferSize)).c_str());
    return kFailure;
  }
  PrintBytes("reply frame (leading byte, body, check)",
             std::string_view(reply.data(), FrameLength(reply.data())));
  std::printf("framed exchange complete (check matched, ACK sent)\n");
  return kSuccess;
}

}  // namespace

const Command kApproveCommand = {
    "approve", "one approval request to the host (DataProcess)",
    "usage: zepra approve --port P [--host A] REQUEST\n"
    "  Sends REQUEST (escapes \\x02, <ETX>; UTF-8 recoded to code page 949) to the host at\n"
    "  A (default 127.0.0.1) port P, prints the reply, or the failure record's reply code\n"
    "  and text.\n",
    RunApprove};

const Command kFramedCommand = {
    "framed", "one framed, CRC-16 checked request (wDataProcess)",
    "usage: zepra framed --port P [--host A] REQUEST\n"
    "  Sends REQUEST (1 to 1022 bytes, escapes as for approve) as a frame with its CRC-16\n"
    "  after the host's ENQ, prints the reply frame, or the library's failure text.\n",
    RunFramed};

}  // namespace zepra::tools::cli
