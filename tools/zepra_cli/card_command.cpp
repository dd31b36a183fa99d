// zepra card scramble|unscramble: track text through cryptCard.
#include <cstdio>

#include "tools/common/bytes.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/commands.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

constexpr std::size_t kTrackLength = 40;

const char* CryptCardResultText(int result) {
  switch (result) {
    case -1:
      return "the mode is neither 1 nor 2";
    case -2:
      return "the key index is not 0 to 99";
    case -3:
      return "no \"=\" among the first 25 characters";
    default:
      return "unexpected result";
  }
}

int RunCard(const std::vector<std::string>& words) {
  Arguments arguments;
  if (auto done = ParseOrExplain(kCardCommand, words, {"key"}, {}, arguments)) return *done;
  const auto& positionals = arguments.positionals();
  const auto key = arguments.Number("key", 0);
  if (positionals.size() != 2 ||
      (positionals[0] != "scramble" && positionals[0] != "unscramble") || !key) {
    std::fprintf(stderr, "zepra card: scramble or unscramble, and one track text\n%s",
                 kCardCommand.usage);
    return kMisuse;
  }
  std::string track = positionals[1];
  if (track.size() > kTrackLength) {
    std::fprintf(stderr, "zepra card: a track text has at most 40 characters\n");
    return kMisuse;
  }
  track.resize(kTrackLength, ' ');  // cryptCard reads 40 characters whatever the text
  const bool scramble = positionals[0] == "scramble";
  char target[kTrackLength] = {};
  const int result = cryptCard(scramble ? 1 : 2, static_cast<int>(*key), track.data(), target);
  if (result != 0) {
    std::fprintf(stderr, "zepra card: cryptCard %d: %s\n", result, CryptCardResultText(result));
    return kFailure;
  }
  // The 40 bytes on one line (zero bytes at the end of an unscrambled text shown as \x00).
  std::printf("%s: %s\n", scramble ? "scrambled" : "unscrambled",
              Cp949ForReading(std::string_view(target, kTrackLength)).c_str());
  return kSuccess;
}

}  // namespace

const Command kCardCommand = {
    "card", "scramble or unscramble track text (cryptCard)",
    "usage: zepra card scramble|unscramble [--key N] TRACK\n"
    "  TRACK: up to 40 characters with \"=\" among the first 25 (padded with spaces to 40).\n"
    "  --key N: key index 0 to 99 (default 0). Prints the 40 characters of the result.\n",
    RunCard};

}  // namespace zepra::tools::cli
