// Korean code conversion through the system: iconv on Linux, the code page API on Windows.
#include "tools/common/korean_text.h"

#include "tools/common/bytes.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

namespace zepra::tools {
namespace {

#if defined(_WIN32)
// Converts Korean text in both directions with the system's converter, in a strict and a lenient
// way. The strict way gives nullopt if part of the input does not convert; the lenient one, meant
// for display, writes such a byte as an escape and carries on. On Windows each conversion passes
// through UTF-16 in two calls, while elsewhere an iconv converter is opened and closed within each
// call. Two helpers that use no system converter turn a single code point into UTF-8 and back.
constexpr UINT kJohabCodePage = 1361;
constexpr UINT kCp949CodePage = 949;

UINT CodePageOf(KoreanCode code) {
  return code == KoreanCode::kJohab ? kJohabCodePage : kCp949CodePage;
}

// One run of `bytes` that the code page accepts whole, as UTF-8; nullopt if it does not.
std::optional<std::string> ConvertRun(std::string_view bytes, UINT from, UINT to) {
  // MultiByteToWideChar reports a length of zero as an error, so empty text is answered here.
  if (bytes.empty()) return std::string();
  // Without a buffer the call only returns the length needed. MB_ERR_INVALID_CHARS makes it fail
  // on an invalid byte instead of dropping or replacing it.
  const int wide = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, bytes.data(),
                                       static_cast<int>(bytes.size()), nullptr, 0);
  if (wide <= 0) return std::nullopt;
  std::wstring utf16(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                      utf16.data(), wide);
  BOOL defaulted = FALSE;
  // For UTF-8 the system requires this pointer to be null; given one, the call would fail.
  BOOL* defaultedFlag = to == CP_UTF8 ? nullptr : &defaulted;
  const int narrow =
      WideCharToMultiByte(to, 0, utf16.data(), wide, nullptr, 0, nullptr, defaultedFlag);
  if (narrow <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(to, 0, utf16.data(), wide, out.data(), narrow, nullptr, defaultedFlag);
  // A character with no code in the target was replaced by a default character, so the result is
  // not the same text and is refused.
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
    // A lead byte at the very end has no partner and counts as unconvertible: in code page 949, B0
    // A1 B0 gives one syllable (U+AC00) and then an escape for the last B0.
    const auto pair = start + 1 < bytes.size()
                          ? ConvertRun(bytes.substr(start, 2), from, CP_UTF8)
                          : std::nullopt;
    if (pair) {
      out += *pair;
      start += 2;
    } else {
      out += "\\x" + BytesToHex(bytes.substr(start, 1));
      // Only the lead is given up; the byte after it is tried again as the start of a character.
      start += 1;
    }
  }
  return out;
}
#else
const char* IconvNameOf(KoreanCode code) {
  return code == KoreanCode::kJohab ? "JOHAB" : "CP949";
}

// Runs iconv over `input`; on an invalid or incomplete sequence calls `onBad` with the
// offset of the offending byte and goes on after it (when onBad returns true).
template <typename OnBad>
bool RunIconv(iconv_t converter, std::string_view input, std::string& out, OnBad onBad) {
  std::size_t offset = 0;
  while (offset < input.size()) {
    char chunk[256];
    // iconv takes a non-const pointer but does not write to the input.
    char* in = const_cast<char*>(input.data() + offset);
    std::size_t inLeft = input.size() - offset;
    char* outPtr = chunk;
    std::size_t outLeft = sizeof chunk;
    const std::size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    // What was converted before a stop is kept first, so text that `onBad` appends to the same
    // string lands in the right place.
    out.append(chunk, static_cast<std::size_t>(outPtr - chunk));
    offset = static_cast<std::size_t>(in - input.data());
    if (result != static_cast<std::size_t>(-1)) continue;
    // The chunk is full; the next round goes on from the new offset with an empty one, so output
    // of any length passes through 256 bytes.
    if (errno == E2BIG) continue;
    if (!onBad(offset)) return false;
    // A call without input puts the converter back in its initial state before the bad byte is
    // skipped.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    offset += 1;
  }
  return true;
}

// All of `input` from `from` to `to`; nullopt when a byte does not convert.
std::optional<std::string> ConvertWhole(std::string_view input, const char* to,
                                        const char* from) {
  iconv_t converter = iconv_open(to, from);
  // iconv_open signals failure with -1, not null. A system without this converter thus gives the
  // same nullopt as text that does not convert.
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  // Returning false stops at the first bad byte; what was converted up to there is discarded
  // below.
  const bool whole = RunIconv(converter, input, out, [](std::size_t) { return false; });
  iconv_close(converter);
  if (!whole) return std::nullopt;
  return out;
}
#endif

}  // namespace

std::string KoreanToUtf8(std::string_view bytes, KoreanCode code) {
#if defined(_WIN32)
  return ConvertLenient(bytes, CodePageOf(code));
#else
  iconv_t converter = iconv_open("UTF-8", IconvNameOf(code));
  if (converter == reinterpret_cast<iconv_t>(-1)) return "\\x" + BytesToHex(bytes, "\\x");
  std::string out;
  RunIconv(converter, bytes, out, [&](std::size_t offset) {
    out += "\\x" + BytesToHex(bytes.substr(offset, 1));
    return true;
  });
  iconv_close(converter);
  return out;
#endif
}

std::optional<std::string> DecodeKorean(std::string_view bytes, KoreanCode code) {
#if defined(_WIN32)
  return ConvertRun(bytes, CodePageOf(code), CP_UTF8);
#else
  return ConvertWhole(bytes, "UTF-8", IconvNameOf(code));
#endif
}

std::string Utf8Of(char32_t codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    // U+AC00 becomes EA B0 80: four bits in the first byte, then six in each of the others. This
    // form is the longest written, hence the limit below U+10000.
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

std::optional<char32_t> SingleCodePoint(std::string_view utf8) {
  if (utf8.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(utf8[0]);
  if (lead >= 0x80 && lead < 0xC0) return std::nullopt;  // a continuation byte
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The lead byte fixes the length, so both a cut character and a second one after it are refused.
  if (utf8.size() != length) return std::nullopt;
  // The mask drops the length bits of the lead: for EA B0 80 it is 0x0F and leaves 0xA, and the
  // loop makes that 0x2B0 and then 0xAC00.
  char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    value = value << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  }
  return value;
}

std::optional<std::string> Utf8ToKorean(std::string_view text, KoreanCode code) {
#if defined(_WIN32)
  return ConvertRun(text, CP_UTF8, CodePageOf(code));
#else
  return ConvertWhole(text, IconvNameOf(code), "UTF-8");
#endif
}

}  // namespace zepra::tools
