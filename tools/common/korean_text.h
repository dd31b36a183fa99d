// Korean text between UTF-8 and the library's codes, through the system's converters:
// code page 949 (the application's side and the host's) and Johab (the terminal's side).
// Carried out in korean_text.cpp (code points) and korean_text_posix.cpp / _win32.cpp.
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

// Bytes in `code` to UTF-8 text; nullopt when a byte is not part of a character there. The
// system's converter is the tools' and the tests' reference for both codes.
std::optional<std::string> DecodeKorean(std::string_view bytes, KoreanCode code);

// The UTF-8 bytes of one code point (below U+10000).
std::string Utf8Of(char32_t codePoint);
// The code point of a UTF-8 text that is exactly one character; nullopt for any other.
std::optional<char32_t> SingleCodePoint(std::string_view utf8);

}  // namespace zepra::tools
