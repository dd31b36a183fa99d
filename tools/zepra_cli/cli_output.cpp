// Printing bytes and texts for the zepra command.
#include "tools/zepra_cli/cli_output.h"

#include <cstdio>
#include <cstring>

#include "tools/common/bytes.h"
#include "tools/common/korean_text.h"
#include "tools/common/transcript.h"

namespace zepra::tools::cli {

void PrintBytes(std::string_view title, std::string_view bytes) {
  std::printf("%.*s (%zu bytes):\n", static_cast<int>(title.size()), title.data(),
              bytes.size());
  std::fputs(HexDump(bytes).c_str(), stdout);
  std::printf("  text: %s\n", ReadableText(bytes, KoreanCode::kCp949).c_str());
}

std::string Cp949ForReading(std::string_view bytes) {
  return ReadableText(bytes, KoreanCode::kCp949);
}

bool TypedTextToCp949(const std::string& typed, std::string& bytes) {
  const auto unescaped = UnescapeText(typed);
  if (!unescaped) {
    std::fprintf(stderr, "zepra: bad escape in \"%s\"\n", typed.c_str());
    return false;
  }
  const auto converted = Utf8ToKorean(*unescaped, KoreanCode::kCp949);
  if (!converted) {
    // Not UTF-8 text: take the bytes as they are (they may be code page 949 already).
    bytes = *unescaped;
    return true;
  }
  bytes = *converted;
  return true;
}

std::string TextInBuffer(const char* buffer, std::size_t size) {
  return std::string(buffer, strnlen(buffer, size));
}

}  // namespace zepra::tools::cli
