// zepra crc and zepra lrc: the check codes through make_CRC, Check_CRC and Check_LRC.
#include <cstdio>
#include <vector>

#include "tools/common/bytes.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/commands.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

// The options of the command, besides --help and --json.
constexpr OptionRule kCrcOptions[] = {Valued("verify"), Flag("text"), Flag("show-card-data")};

// The options of the command, besides --help and --json.
constexpr OptionRule kLrcOptions[] = {Flag("hex"), Flag("show-card-data")};

constexpr std::size_t kLongestCrcInput = 512;  // make_CRC packs into 512 bytes
constexpr std::string_view kCheckWithheld =
    "check: not shown, the data holds card data (--show-card-data shows both)";

int RunCrc(const std::vector<std::string>& words) {
  Arguments arguments;
  if (auto done = ParseOrExplain(kCrcCommand, words, kCrcOptions, arguments)) {
    return *done;
  }
  if (arguments.positionals().size() != 1)
    return UsageError(kCrcCommand, "give one data argument");
  const OutputMode mode{arguments.Has("json"), arguments.Has("show-card-data")};
  const std::string& data = arguments.positionals()[0];
  std::optional<Bytes> bytes = arguments.Has("text") ? UnescapeText(data) : HexToBytes(data);
  if (!bytes) {
    return UsageError(kCrcCommand,
                      "bad data " + QuotedInError(data) + ": expected " +
                          (arguments.Has("text") ? "a text with escapes (\\x02, <ETX>)"
                                                 : "whole bytes of hex (313233), or --text"));
  }
  if (bytes->size() > kLongestCrcInput) {
    return UsageError(kCrcCommand,
                      "at most 512 bytes (" + std::to_string(bytes->size()) + " given)");
  }
  std::optional<Bytes> pair;
  if (const auto expected = arguments.Value("verify")) {
    pair = HexToBytes(*expected);
    if (!pair || pair->size() != 2) {
      return UsageError(kCrcCommand, BadValue(*expected, "--verify", "four hex digits"));
    }
  }
  // make_CRC reads upper-case hex text and packs it over the start of the same buffer.
  std::string hexText = BytesToHex(*bytes);
  unsigned char high = 0, low = 0;
  make_CRC(&high, &low, hexText.data(), static_cast<int>(bytes->size()));
  char check[8];
  std::snprintf(check, sizeof check, "%02X%02X", high, low);
  // The check of card data would give the masked digits back: shown only with the data.
  const bool withheld = Shown(*bytes, mode) != *bytes;
  JsonObject json;
  json.Add("command", "crc").AddJson("data", BytesJson(*bytes, mode));
  if (!withheld) json.Add("crc", check);
  PrintBytes("data", *bytes, mode);
  PrintLine(mode, withheld
                      ? std::string(kCheckWithheld)
                      : std::string("CRC-16/XMODEM: ") + check + " (high byte " + check[0] +
                            check[1] + ", low byte " + check[2] + check[3] + ")");
  int status = kComplete;
  if (pair) {
    const auto h = static_cast<unsigned char>((*pair)[0]);
    const auto l = static_cast<unsigned char>((*pair)[1]);
    const int match = Check_CRC(&h, &l, reinterpret_cast<const unsigned char*>(bytes->data()),
                                static_cast<int>(bytes->size()));
    const std::string against = withheld ? "the given check" : BytesToHex(*pair);
    if (!withheld) json.Add("verify", against);
    json.Add("match", match == 0);
    if (match == 0) {
      PrintLine(mode, "Check_CRC against " + against + ": match");
    } else {
      PrintError("zepra crc: Check_CRC against " + against + ": MISMATCH");
      status = kNotSent;
    }
  }
  json.Add("exit_status", status);
  PrintJson(mode, json);
  return status;
}

int RunLrc(const std::vector<std::string>& words) {
  Arguments arguments;
  if (auto done = ParseOrExplain(kLrcCommand, words, kLrcOptions, arguments)) {
    return *done;
  }
  if (arguments.positionals().size() != 1) return UsageError(kLrcCommand, "give one message");
  const OutputMode mode{arguments.Has("json"), arguments.Has("show-card-data")};
  const std::string& data = arguments.positionals()[0];
  std::optional<Bytes> message = arguments.Has("hex") ? HexToBytes(data) : UnescapeText(data);
  if (!message || message->empty()) {
    return UsageError(kLrcCommand, "bad message " + QuotedInError(data) +
                                       ": expected at least its start byte, with escapes "
                                       "(\\x02123\\x03) or in hex with --hex");
  }
  // Check_LRC XORs data[1] .. data[length]: the whole message after its start byte.
  Bytes area = *message;
  area.push_back('\0');
  char output[2] = {};
  Check_LRC(area.data(), static_cast<int>(message->size()) - 1, output);
  const std::string check = BytesToHex(std::string(1, output[0]));
  const bool withheld = Shown(*message, mode) != *message;  // as for the CRC
  PrintBytes("message", *message, mode);
  PrintLine(mode, withheld ? std::string(kCheckWithheld)
                           : "LRC (XOR of the bytes after the first): " + check);
  JsonObject json;
  json.Add("command", "lrc").AddJson("message", BytesJson(*message, mode));
  if (!withheld) json.Add("lrc", check);
  json.Add("exit_status", kComplete);
  PrintJson(mode, json);
  return kComplete;
}

}  // namespace

const Command kCrcCommand = {
    "crc", "CRC-16 of bytes (make_CRC, Check_CRC)",
    "usage: zepra crc [--text] [--verify HHLL] [--show-card-data] [--json] DATA\n"
    "  DATA is hex (\"313233\"), or with --text a text with escapes (\"123\", "
    "\"\\x02A<ETX>\").\n"
    "  Prints the CRC-16/XMODEM that make_CRC computes; --verify checks DATA against a\n"
    "  check value with Check_CRC (exit status 1 on a mismatch). Of data holding card data\n"
    "  the check is not shown unless --show-card-data.\n",
    RunCrc};

const Command kLrcCommand = {
    "lrc", "LRC of a terminal message (Check_LRC)",
    "usage: zepra lrc [--hex] [--show-card-data] [--json] MESSAGE\n"
    "  MESSAGE with escapes (\"\\x02123\\x03\"), or hex with --hex. Prints the XOR of its\n"
    "  bytes after the first, the check byte VBWriteCommBlock appends (not shown of a\n"
    "  message holding card data unless --show-card-data).\n",
    RunLrc};

}  // namespace zepra::tools::cli
