// zepra crc and zepra lrc: the check codes through make_CRC, Check_CRC and Check_LRC.
#include <cstdio>
#include <vector>

#include "tools/common/bytes.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/commands.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

constexpr int kLongestCrcInput = 512;  // make_CRC packs into 512 bytes

int RunCrc(const std::vector<std::string>& words) {
  Arguments arguments;
  if (auto done = ParseOrExplain(kCrcCommand, words, {"verify"}, {"text"}, arguments)) {
    return *done;
  }
  if (arguments.positionals().size() != 1) {
    std::fprintf(stderr, "zepra crc: give one data argument\n%s", kCrcCommand.usage);
    return kMisuse;
  }
  const std::string& data = arguments.positionals()[0];
  std::optional<Bytes> bytes = arguments.Has("text") ? UnescapeText(data) : HexToBytes(data);
  if (!bytes) {
    std::fprintf(stderr, "zepra crc: %s\n",
                 arguments.Has("text") ? "bad escape in the text"
                                       : "the data is not whole bytes of hex (or use --text)");
    return kMisuse;
  }
  if (bytes->size() > kLongestCrcInput) {
    std::fprintf(stderr, "zepra crc: at most %d bytes\n", kLongestCrcInput);
    return kMisuse;
  }
  // make_CRC reads upper-case hex text and packs it over the start of the same buffer.
  std::string hexText = BytesToHex(*bytes);
  unsigned char high = 0, low = 0;
  make_CRC(&high, &low, hexText.data(), static_cast<int>(bytes->size()));
  PrintBytes("data", *bytes);
  std::printf("CRC-16/XMODEM: %02X%02X (high byte %02X, low byte %02X)\n", high, low, high,
              low);
  if (const auto expected = arguments.Value("verify")) {
    const auto pair = HexToBytes(*expected);
    if (!pair || pair->size() != 2) {
      std::fprintf(stderr, "zepra crc: --verify takes four hex digits\n");
      return kMisuse;
    }
    const auto h = static_cast<unsigned char>((*pair)[0]);
    const auto l = static_cast<unsigned char>((*pair)[1]);
    const int match = Check_CRC(&h, &l, reinterpret_cast<const unsigned char*>(bytes->data()),
                                static_cast<int>(bytes->size()));
    std::printf("Check_CRC against %s: %s\n", expected->c_str(),
                match == 0 ? "match" : "MISMATCH");
    return match == 0 ? kSuccess : kFailure;
  }
  return kSuccess;
}

int RunLrc(const std::vector<std::string>& words) {
  Arguments arguments;
  if (auto done = ParseOrExplain(kLrcCommand, words, {}, {"hex"}, arguments)) return *done;
  if (arguments.positionals().size() != 1) {
    std::fprintf(stderr, "zepra lrc: give one message\n%s", kLrcCommand.usage);
    return kMisuse;
  }
  const std::string& data = arguments.positionals()[0];
  std::optional<Bytes> message = arguments.Has("hex") ? HexToBytes(data) : UnescapeText(data);
  if (!message || message->empty()) {
    std::fprintf(stderr, "zepra lrc: give a message of at least its start byte\n");
    return kMisuse;
  }
  // Check_LRC XORs data[1] .. data[length]: the whole message after its start byte.
  Bytes area = *message;
  area.push_back('\0');
  char output[2] = {};
  Check_LRC(area.data(), static_cast<int>(message->size()) - 1, output);
  PrintBytes("message", *message);
  const auto check = static_cast<unsigned char>(output[0]);
  std::printf("LRC (XOR of the bytes after the first): %02X\n", check);
  return kSuccess;
}

}  // namespace

const Command kCrcCommand = {
    "crc", "CRC-16 of bytes (make_CRC, Check_CRC)",
    "usage: zepra crc [--text] [--verify HHLL] DATA\n"
    "  DATA is hex (\"313233\"), or with --text a text with escapes (\"123\", "
    "\"\\x02A<ETX>\").\n"
    "  Prints the CRC-16/XMODEM that make_CRC computes; --verify checks DATA against a\n"
    "  check value with Check_CRC (exit status 1 on a mismatch).\n",
    RunCrc};

const Command kLrcCommand = {
    "lrc", "LRC of a terminal message (Check_LRC)",
    "usage: zepra lrc [--hex] MESSAGE\n"
    "  MESSAGE with escapes (\"\\x02123\\x03\"), or hex with --hex. Prints the XOR of its\n"
    "  bytes after the first, the check byte VBWriteCommBlock appends.\n",
    RunLrc};

}  // namespace zepra::tools::cli
