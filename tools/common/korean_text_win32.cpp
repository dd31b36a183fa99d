// Korean code conversion through the Windows code page API (949 and 1361, Johab).
#include <windows.h>

#include "tools/common/bytes.h"
#include "tools/common/korean_text.h"

namespace zepra::tools {
namespace {

constexpr UINT kJohabCodePage = 1361;
constexpr UINT kCp949CodePage = 949;

UINT CodePageOf(KoreanCode code) {
  return code == KoreanCode::kJohab ? kJohabCodePage : kCp949CodePage;
}

// One run of `bytes` that the code page accepts whole, as UTF-8; nullopt if it does not.
std::optional<std::string> ConvertRun(std::string_view bytes, UINT from, UINT to) {
  if (bytes.empty()) return std::string();
  const int wide = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, bytes.data(),
                                       static_cast<int>(bytes.size()), nullptr, 0);
  if (wide <= 0) return std::nullopt;
  std::wstring utf16(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                      utf16.data(), wide);
  BOOL defaulted = FALSE;
  BOOL* defaultedFlag = to == CP_UTF8 ? nullptr : &defaulted;
  const int narrow =
      WideCharToMultiByte(to, 0, utf16.data(), wide, nullptr, 0, nullptr, defaultedFlag);
  if (narrow <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(to, 0, utf16.data(), wide, out.data(), narrow, nullptr, defaultedFlag);
  if (defaulted) return std::nullopt;
  return out;
}

// Converts `bytes` from `from` to UTF-8 character by character (ASCII one byte, Korean two),
// \xHH for a byte that starts no character.
std::string ConvertLenient(std::string_view bytes, UINT from) {
  std::string out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[start]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      start += 1;
      continue;
    }
    const auto pair = start + 1 < bytes.size()
                          ? ConvertRun(bytes.substr(start, 2), from, CP_UTF8)
                          : std::nullopt;
    if (pair) {
      out += *pair;
      start += 2;
    } else {
      out += "\\x" + BytesToHex(bytes.substr(start, 1));
      start += 1;
    }
  }
  return out;
}

}  // namespace

std::string KoreanToUtf8(std::string_view bytes, KoreanCode code) {
  return ConvertLenient(bytes, CodePageOf(code));
}

std::optional<std::string> DecodeKorean(std::string_view bytes, KoreanCode code) {
  return ConvertRun(bytes, CodePageOf(code), CP_UTF8);
}

std::optional<std::string> Utf8ToKorean(std::string_view text, KoreanCode code) {
  return ConvertRun(text, CP_UTF8, CodePageOf(code));
}

}  // namespace zepra::tools
