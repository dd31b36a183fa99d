// Korean text between the terminal's UTF-8 and the library's codes: code page 949 (the
// application's side and the host's) and Johab (the terminal's side).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zepra::tools {

enum class KoreanCode { kCp949, kJohab };

// Bytes in `code` to UTF-8 text for a reader: each run that converts is shown as UTF-8,
// each byte that does not is shown as \xHH. Control bytes are left to the caller.
std::string KoreanToUtf8(std::string_view bytes, KoreanCode code);

// UTF-8 text to bytes in `code`; nullopt when a character has no code there.
std::optional<std::string> Utf8ToKorean(std::string_view text, KoreanCode code);

}  // namespace zepra::tools
