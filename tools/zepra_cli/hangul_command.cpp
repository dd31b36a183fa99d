// zepra hangul: code page 949 <-> Johab through Hcdcv.
#include <cstdio>

#include "tools/common/bytes.h"
#include "tools/common/korean_text.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/commands.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

constexpr std::size_t kLongestHcdcvInput = 64;  // Hcdcv renders at most 64 bytes
constexpr std::size_t kHcdcvField = 128;

int RunHangul(const std::vector<std::string>& words) {
  Arguments arguments;
  if (auto done = ParseOrExplain(kHangulCommand, words, {}, {"from-johab"}, arguments)) {
    return *done;
  }
  if (arguments.positionals().size() != 1) {
    std::fprintf(stderr, "zepra hangul: give one text\n%s", kHangulCommand.usage);
    return kMisuse;
  }
  const bool fromJohab = arguments.Has("from-johab");
  std::string source;
  if (fromJohab) {
    const auto bytes = HexToBytes(arguments.positionals()[0]);
    if (!bytes) {
      std::fprintf(stderr, "zepra hangul: --from-johab takes hex (\"8861\")\n");
      return kMisuse;
    }
    source = *bytes;
  } else if (!TypedTextToCp949(arguments.positionals()[0], source)) {
    return kMisuse;
  }
  if (source.size() > kLongestHcdcvInput) {
    std::fprintf(stderr, "zepra hangul: at most %zu bytes\n", kLongestHcdcvInput);
    return kMisuse;
  }
  char target[kHcdcvField + 1] = {};
  Hcdcv(fromJohab ? 1 : 0, source.data(), target, static_cast<int>(source.size()));
  const std::string hex = TextInBuffer(target, kHcdcvField);
  const auto converted = HexToBytes(hex);
  if (fromJohab) {
    std::printf("Johab:        %s  %s\n", BytesToHex(source, " ").c_str(),
                KoreanToUtf8(source, KoreanCode::kJohab).c_str());
    std::printf("code page 949: %s  %s\n", hex.c_str(),
                converted ? KoreanToUtf8(*converted, KoreanCode::kCp949).c_str() : "?");
  } else {
    std::printf("code page 949: %s  %s\n", BytesToHex(source, " ").c_str(),
                KoreanToUtf8(source, KoreanCode::kCp949).c_str());
    std::printf("Johab:         %s  %s\n", hex.c_str(),
                converted ? KoreanToUtf8(*converted, KoreanCode::kJohab).c_str() : "?");
  }
  return kSuccess;
}

}  // namespace

const Command kHangulCommand = {
    "hangul", "Korean text between code page 949 and Johab (Hcdcv)",
    "usage: zepra hangul TEXT | zepra hangul --from-johab HEX\n"
    "  TEXT in UTF-8 (recoded to code page 949 first) is converted to Johab; with\n"
    "  --from-johab, Johab bytes in hex are converted to code page 949. At most 64 bytes.\n"
    "  Prints Hcdcv's hex text and the text it stands for.\n",
    RunHangul};

}  // namespace zepra::tools::cli
