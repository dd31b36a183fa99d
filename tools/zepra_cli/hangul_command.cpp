// zepra hangul: code page 949 <-> Johab through Hcdcv.
#include <cstdio>

#include "tools/common/bytes.h"
#include "tools/common/korean_text.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/commands.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

// The options of the command, besides --help and --json.
constexpr OptionRule kHangulOptions[] = {Flag("from-johab"), Flag("show-card-data")};

// Converts one text between code page 949 and Johab with Hcdcv and prints both sides in hex and as
// readable text. The input becomes raw bytes first, from hex or from typed UTF-8, and its length
// is checked before the call. Hcdcv answers in hex, two characters a byte, so 64 bytes fill the
// 128 of kHcdcvField. That answer is decoded, masked and encoded again for display.
constexpr std::size_t kLongestHcdcvInput = 64;  // Hcdcv renders at most 64 bytes
constexpr std::size_t kHcdcvField = 128;

int RunHangul(const std::vector<std::string>& words) {
  Arguments arguments;
  if (auto done = ParseOrExplain(kHangulCommand, words, kHangulOptions, arguments)) {
    return *done;
  }
  if (arguments.positionals().size() != 1) return UsageError(kHangulCommand, "give one text");
  const OutputMode mode{arguments.Has("json"), arguments.Has("show-card-data")};
  const bool fromJohab = arguments.Has("from-johab");
  std::string source;
  std::string error;
  // Johab bytes are not valid UTF-8 text in general, so they are given in hex; "8861" stands for
  // two bytes.
  if (fromJohab) {
    const auto bytes = HexToBytes(arguments.positionals()[0]);
    if (!bytes) {
      return UsageError(kHangulCommand,
                        BadValue(arguments.positionals()[0], "--from-johab", "hex (\"8861\")"));
    }
    source = *bytes;
  } else if (!TypedTextToCp949(arguments.positionals()[0], source, error)) {
    return UsageError(kHangulCommand, error);
  }
  // Counts the bytes after recoding, not the characters typed: 32 Hangul syllables at two bytes
  // each just fit, and 33 make 66 and are refused.
  if (source.size() > kLongestHcdcvInput) {
    return UsageError(kHangulCommand,
                      "at most 64 bytes (" + std::to_string(source.size()) + " given)");
  }
  // One byte more than the field, and zeroed, so the text is terminated even when all 128
  // characters are used.
  char target[kHcdcvField + 1] = {};
  // The first argument is the direction, 1 from Johab and 0 to it. The length is passed along, so
  // the source needs no terminator.
  Hcdcv(fromJohab ? 1 : 0, source.data(), target, static_cast<int>(source.size()));
  const std::string field = TextInBuffer(target, kHcdcvField);
  // nullopt when the field is not valid hex. The field itself is then shown, masked, in place of
  // the hex, and the text becomes "?".
  const auto converted = HexToBytes(field);
  // Both sides as the masking shows them, in hex and as text: a card number written in the
  // text is hidden in either code, and in the hex of either.
  const std::string shownSource = Shown(source, mode);
  const std::optional<std::string> shownTarget =
      converted ? std::optional(Shown(*converted, mode)) : std::nullopt;
  // The hex is made from the masked bytes and not taken from the field, where a card number's
  // digits would still be readable as hex.
  const std::string hex = shownTarget ? BytesToHex(*shownTarget) : Shown(field, mode);
  const KoreanCode from = fromJohab ? KoreanCode::kJohab : KoreanCode::kCp949;
  const KoreanCode to = fromJohab ? KoreanCode::kCp949 : KoreanCode::kJohab;
  const std::string sourceText = KoreanToUtf8(shownSource, from);
  const std::string targetText = shownTarget ? KoreanToUtf8(*shownTarget, to) : "?";
  // Both labels are 14 characters wide, so the hex of the two lines starts in the same column.
  const char* fromName = fromJohab ? "Johab:        " : "code page 949:";
  const char* toName = fromJohab ? "code page 949:" : "Johab:        ";
  PrintLine(mode,
            std::string(fromName) + " " + BytesToHex(shownSource, " ") + "  " + sourceText);
  PrintLine(mode, std::string(toName) + " " + hex + "  " + targetText);
  JsonObject json;
  json.Add("command", "hangul")
      .Add("direction", fromJohab ? "johab-to-cp949" : "cp949-to-johab");
  json.Add("source_hex", BytesToHex(shownSource)).Add("source_text", sourceText);
  json.Add("target_hex", hex).Add("target_text", targetText).Add("exit_status", kComplete);
  PrintJson(mode, json);
  return kComplete;
}

}  // namespace

// The limit of 64 bytes in the text is kLongestHcdcvInput and applies to the bytes given to Hcdcv,
// in either direction.
const Command kHangulCommand = {
    "hangul", "Korean text between code page 949 and Johab (Hcdcv)",
    "usage: zepra hangul [--show-card-data] [--json] TEXT\n"
    "       zepra hangul --from-johab [--show-card-data] [--json] HEX\n"
    "  TEXT in UTF-8 (recoded to code page 949 first) is converted to Johab; with\n"
    "  --from-johab, Johab bytes in hex are converted to code page 949. At most 64 bytes.\n"
    "  Prints Hcdcv's hex text and the text it stands for, card numbers masked in both\n"
    "  unless --show-card-data.\n",
    RunHangul};

}  // namespace zepra::tools::cli
