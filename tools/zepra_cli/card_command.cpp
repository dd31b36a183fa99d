// zepra card scramble|unscramble: track text through cryptCard.
#include <cstdio>

#include "tools/common/bytes.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/commands.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

// The options of the command, besides --help and --json.
constexpr OptionRule kCardOptions[] = {Valued("key"), Flag("show-card-data")};

// One length serves the input limit, the padding and the output buffer, so that cryptCard gets 40
// bytes on both sides.
constexpr std::size_t kTrackLength = 40;

// The returned texts are literals that need no freeing; RunCard uses the same one for standard
// error and for the JSON field "meaning".
const char* CryptCardResultText(int result) {
  switch (result) {
    case -1:
      return "the mode is neither 1 nor 2";
    case -2:
      return "the key index is not 0 to 99";
    case -3:
      return "no \"=\" among the first 25 characters";
    case -4:
      return "a character that cannot be scrambled (an account character among the first 16 "
             "that is not 0-9 or A-F, a date character that is not a digit, letter or space), "
             "or, unscrambling, a text that scrambling cannot have produced";
    case -5:
      return "the source or the target is a null pointer";
    default:
      return "a result cryptCard does not document";
  }
}

constexpr std::size_t kScrambledBlock = 16;  // the enciphered and shifted account block
constexpr std::size_t kDateGroup = 4;        // the shifted expiry date after the "="

// A scrambled track with what cryptCard carries over in clear hidden, always: the account
// characters past the 16th and everything after the date group (service code and
// discretionary data), which with the library's own key would give the whole track back.
std::string ScrambledPartsOnly(std::string_view scrambled) {
  std::string shown(scrambled);
  const std::size_t separator = shown.find('=', kScrambledBlock);
  const std::size_t tail =
      separator == std::string::npos ? kScrambledBlock : separator + 1 + kDateGroup;
  for (std::size_t i = kScrambledBlock; i < shown.size(); ++i) {
    const bool scrambledPart = i == separator || (i > separator && i < tail);
    if (!scrambledPart && shown[i] != ' ' && shown[i] != '\0') shown[i] = '*';
  }
  return shown;
}

int RunCard(const std::vector<std::string>& words) {
  Arguments arguments;
  if (auto done = ParseOrExplain(kCardCommand, words, kCardOptions, arguments)) {
    return *done;
  }
  const auto& positionals = arguments.positionals();
  std::string error;
  const auto key = NumberOption(arguments, "key", 0, 99, 0, error, "a key index 0 to 99");
  if (!key) return UsageError(kCardCommand, error);
  if (positionals.size() != 2 ||
      (positionals[0] != "scramble" && positionals[0] != "unscramble")) {
    return UsageError(kCardCommand, "give scramble or unscramble, and one track text");
  }
  std::string track = positionals[1];
  if (track.size() > kTrackLength) {
    return UsageError(kCardCommand, "a track text has at most 40 characters (" +
                                        std::to_string(track.size()) + " given)");
  }
  track.resize(kTrackLength, ' ');  // cryptCard reads 40 characters whatever the text
  const bool scramble = positionals[0] == "scramble";
  char target[kTrackLength] = {};
  const int result = cryptCard(scramble ? 1 : 2, static_cast<int>(*key), track.data(), target);
  const OutputMode mode{arguments.Has("json"), arguments.Has("show-card-data")};
  JsonObject json;
  json.Add("command", "card").Add("mode", positionals[0]).Add("key", static_cast<int>(*key));
  json.Add("result", result);
  if (result != 0) {
    PrintError("zepra card: cryptCard " + std::to_string(result) + ": " +
               CryptCardResultText(result));
    json.Add("meaning", CryptCardResultText(result)).Add("exit_status", kNotSent);
    PrintJson(mode, json);
    return kNotSent;
  }
  // The scrambled account and date are meant to be stored and shown; the restored text is a
  // clear track, shown masked unless asked for. The 40 bytes on one line, zero bytes at the
  // end as \x00.
  const std::string_view output(target, kTrackLength);
  const std::string shown = scramble ? ScrambledPartsOnly(output) : Shown(output, mode);
  const std::string text = ReadableText(shown, KoreanCode::kCp949);
  PrintLine(mode, std::string(scramble ? "scrambled: " : "unscrambled: ") + text);
  json.Add("track", text).Add("exit_status", kComplete);
  PrintJson(mode, json);
  return kComplete;
}

}  // namespace

const Command kCardCommand = {
    "card", "scramble or unscramble track text (cryptCard)",
    "usage: zepra card scramble|unscramble [--key N] [--show-card-data] [--json] TRACK\n"
    "  TRACK: up to 40 characters with \"=\" among the first 25 (padded with spaces to 40).\n"
    "  --key N: key index 0 to 99 (default 0). Prints the 40 characters of the result: of a\n"
    "  scrambled track only its scrambled account and date (what it carries in clear is\n"
    "  shown as *); an unscrambled track is masked unless --show-card-data.\n",
    RunCard};

}  // namespace zepra::tools::cli
