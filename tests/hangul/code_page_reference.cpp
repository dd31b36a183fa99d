// Code-page references through iconv or the Windows code-page conversions.
#include "tests/hangul/code_page_reference.h"

#include <array>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace zepra::testing {
namespace {

#if defined(_WIN32)

constexpr unsigned kWindowsKoreanCodePage = 949;
constexpr unsigned kWindowsJohabCodePage = 1361;

std::uint32_t ToUnicode(const char* bytes, int count) {
  wchar_t wide[2] = {};
  const int n = ::MultiByteToWideChar(kWindowsKoreanCodePage, MB_ERR_INVALID_CHARS, bytes,
                                      count, wide, 2);
  return n == 1 ? static_cast<std::uint32_t>(wide[0]) : 0;
}

int FromUnicode(std::uint32_t codePoint, char* out, int room) {
  const wchar_t wide = static_cast<wchar_t>(codePoint);
  BOOL defaulted = FALSE;
  const int n =
      ::WideCharToMultiByte(kWindowsJohabCodePage, 0, &wide, 1, out, room, nullptr, &defaulted);
  return defaulted ? 0 : n;
}

#else

// Converts count bytes with one iconv conversion; the number of bytes produced, or 0.
int Iconv(const char* to, const char* from, const char* bytes, int count, char* out, int room) {
  iconv_t converter = ::iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
  char* in = const_cast<char*>(bytes);
  std::size_t inLeft = static_cast<std::size_t>(count);
  char* outAt = out;
  std::size_t outLeft = static_cast<std::size_t>(room);
  const std::size_t result = ::iconv(converter, &in, &inLeft, &outAt, &outLeft);
  ::iconv_close(converter);
  if (result == static_cast<std::size_t>(-1) || inLeft != 0) return 0;
  return room - static_cast<int>(outLeft);
}

std::uint32_t ToUnicode(const char* bytes, int count) {
  unsigned char out[8] = {};
  if (Iconv("UTF-32BE", "EUC-KR", bytes, count, reinterpret_cast<char*>(out), 8) != 4) return 0;
  return static_cast<std::uint32_t>(out[0]) << 24 | static_cast<std::uint32_t>(out[1]) << 16 |
         static_cast<std::uint32_t>(out[2]) << 8 | out[3];
}

int FromUnicode(std::uint32_t codePoint, char* out, int room) {
  const char in[4] = {static_cast<char>(codePoint >> 24), static_cast<char>(codePoint >> 16),
                      static_cast<char>(codePoint >> 8), static_cast<char>(codePoint)};
  return Iconv("JOHAB", "UTF-32BE", in, 4, out, room);
}

#endif

}  // namespace

std::uint32_t KsToUnicode(int code) {
  const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  return ToUnicode(bytes, 2);
}

int UnicodeToJohab(std::uint32_t codePoint) {
  unsigned char out[8] = {};
  if (FromUnicode(codePoint, reinterpret_cast<char*>(out), 8) != 2) return 0;
  return out[0] << 8 | out[1];
}

int ComposeJohabSyllable(std::uint32_t codePoint) {
  constexpr std::uint32_t kFirst = 0xAC00, kLast = 0xD7A3;
  constexpr int kVowels = 21, kFinals = 28;
  // Annex 3 numbers the 21 vowels with gaps (the field values 8, 9, 16, 17, 24, 25 unused).
  constexpr std::array<int, kVowels> kMedialValue = {3,  4,  5,  6,  7,  10, 11, 12, 13, 14, 15,
                                                     18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
  if (codePoint < kFirst || codePoint > kLast) return 0;
  const int index = static_cast<int>(codePoint - kFirst);
  const int initial = index / (kVowels * kFinals) + 2;  // 1 is the fill value
  const int medial = kMedialValue[static_cast<std::size_t>(index / kFinals % kVowels)];
  const int unicodeFinal = index % kFinals;                      // 0: none
  const int final = unicodeFinal + (unicodeFinal < 17 ? 1 : 2);  // field value 18 unused
  return 0x8000 | initial << 10 | medial << 5 | final;
}

}  // namespace zepra::testing
