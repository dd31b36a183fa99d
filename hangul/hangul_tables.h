// The Johab codes of the KS X 1001 Hangul syllables and letters, as constant tables.
#pragma once

#include <array>
#include <cstdint>

namespace zepra::hangul {

constexpr int kSyllableCount = 2350;  // rows 16 to 40, 94 syllables each
constexpr int kSyllableRowLength = 94;
constexpr int kJamoCount = 51;  // row 4, columns 1 to 51: 30 consonants, 21 vowels

// Entry n: the Johab code of the syllable with first byte 0xB0 + n / 94 and second byte
// 0xA1 + n % 94. KS order and Johab order agree, so the table is strictly ascending.
extern const std::array<std::int32_t, kSyllableCount> SyllableTable;

// Entry k: the Johab code of the letter 0xA4A1 + k, in KS order (not ascending).
extern const std::array<std::int32_t, kJamoCount> JamoTable;

}  // namespace zepra::hangul
