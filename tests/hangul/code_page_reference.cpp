// Code-page references through the tools' conversions (the system's converters).
#include "tests/hangul/code_page_reference.h"

#include <array>
#include <string_view>

#include "tools/common/korean_text.h"

namespace zepra::testing {

using tools::KoreanCode;

// Gives tests two independent routes to a Johab code. KsToUnicode and UnicodeToJohab ask the
// tools' converters, while ComposeJohabSyllable uses arithmetic alone, so their answers can be set
// against each other. Each returns 0 when it has no answer.
std::uint32_t KsToUnicode(int code) {
  const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  const auto utf8 = tools::DecodeKorean(std::string_view(bytes, 2), KoreanCode::kCp949);
  const auto codePoint = utf8 ? tools::SingleCodePoint(*utf8) : std::nullopt;
  return codePoint.value_or(0);
}

int UnicodeToJohab(std::uint32_t codePoint) {
  const auto johab = tools::Utf8ToKorean(tools::Utf8Of(codePoint), KoreanCode::kJohab);
  if (!johab || johab->size() != 2) return 0;
  // The casts stop bytes from 0x80 up from being sign-extended where char is signed.
  return static_cast<unsigned char>((*johab)[0]) << 8 | static_cast<unsigned char>((*johab)[1]);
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
  // U+AC01 has index 1, so initial 2, medial 3 and final 2 give 0x8862. The last syllable, U+D7A3,
  // has index 11171, so 20, 29 and 29 give 0xD3BD.
  return 0x8000 | initial << 10 | medial << 5 | final;
}

}  // namespace zepra::testing
