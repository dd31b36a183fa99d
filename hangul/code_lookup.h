// The Hangul code conversion as direct look-ups, derived at compile time from the tables:
// towards Johab by row and column, towards KS X 1001 by the code's initial and medial
// (its prefix) and the rank of its final among the finals that prefix takes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "hangul/hangul_tables.h"
#include "hangul/johab_field_check.h"

namespace zepra::hangul::code_lookup {

inline constexpr int kSyllableFirstByte = 0xB0;      // row 16
inline constexpr int kSyllableLastFirstByte = 0xC8;  // row 40
inline constexpr int kSecondByteFirst = 0xA1;        // column 1
inline constexpr int kSecondByteLast = 0xFE;         // column 94
inline constexpr int kJamoFirstByte = 0xA4;          // row 4
inline constexpr int kJamoLastSecondByte = 0xD3;     // column 51, the last letter with a code
inline constexpr int kFirstSyllable = 0xB0A1;
inline constexpr int kFirstJamo = 0xA4A1;

template <std::size_t N>
constexpr std::array<std::uint16_t, N> FieldChecked(const std::array<std::int32_t, N>& codes) {
  std::array<std::uint16_t, N> checked{};
  for (std::size_t i = 0; i < N; ++i) {
    checked[i] = static_cast<std::uint16_t>(JohabFieldCheck(codes[i]));
  }
  return checked;
}

// The tables' codes after the field check, as the conversion towards Johab returns them.
inline constexpr auto kSyllableJohab = FieldChecked(SyllableTable);
inline constexpr auto kJamoJohab = FieldChecked(JamoTable);

inline constexpr int kCodeCount = kSyllableCount + kJamoCount;
inline constexpr int kPrefixes = 1024;  // bits 14 to 5 of a code with bit 15 set

struct JohabIndex {
  std::array<std::uint32_t, kPrefixes> finals{};     // bit f: prefix * 32 + f has a code
  std::array<std::uint16_t, kPrefixes> firstRank{};  // rank of the prefix's first code
  std::array<std::uint16_t, kCodeCount> ksByRank{};  // KS codes in Johab order
};

inline constexpr JohabIndex kJohabIndex = [] {
  // The letters in Johab order (the table is in KS order), then merged with the
  // syllables, which are in Johab order already.
  constexpr auto kSyllables = static_cast<std::size_t>(kSyllableCount);
  constexpr auto kLetters = static_cast<std::size_t>(kJamoCount);
  constexpr auto kRowLength = static_cast<std::size_t>(kSyllableRowLength);
  std::array<std::size_t, kLetters> letters{};
  for (std::size_t k = 0; k < kLetters; ++k) letters[k] = k;
  for (std::size_t i = 1; i < kLetters; ++i) {
    for (std::size_t j = i; j > 0 && JamoTable[letters[j - 1]] > JamoTable[letters[j]]; --j) {
      const std::size_t swapped = letters[j];
      letters[j] = letters[j - 1];
      letters[j - 1] = swapped;
    }
  }
  JohabIndex index{};
  std::size_t rank = 0;
  int lastCode = 0;
  std::size_t n = 0;
  std::size_t l = 0;
  while (n < kSyllables || l < kLetters) {
    // The syllables win a tie, as the search looks among them first.
    const bool syllable =
        l == kLetters || (n < kSyllables && SyllableTable[n] <= JamoTable[letters[l]]);
    const int code = syllable ? SyllableTable[n] : JamoTable[letters[l]];
    const std::size_t ks =
        syllable ? (n / kRowLength) * 256 + n % kRowLength + std::size_t{kFirstSyllable}
                 : std::size_t{kFirstJamo} + letters[l];
    if (syllable)
      ++n;
    else
      ++l;
    if (code == lastCode) continue;  // found first under another entry
    lastCode = code;
    const auto prefix = static_cast<std::size_t>((code >> 5) & 0x3FF);
    if (index.finals[prefix] == 0) index.firstRank[prefix] = static_cast<std::uint16_t>(rank);
    index.finals[prefix] |= std::uint32_t{1} << (code & 31);
    index.ksByRank[rank++] = static_cast<std::uint16_t>(ks);
  }
  return index;
}();

// Every code of the tables is a 16-bit code with bit 15 set, which the index relies on.
constexpr bool CodesHaveTheirTopBit() {
  for (const std::int32_t code : SyllableTable) {
    if (code < 0x8000 || code > 0xFFFF) return false;
  }
  for (const std::int32_t code : JamoTable) {
    if (code < 0x8000 || code > 0xFFFF) return false;
  }
  return true;
}
static_assert(CodesHaveTheirTopBit());

// KS X 1001 code first * 256 + second to Johab, 0 when it has no counterpart.
constexpr int KsToJohab(int first, int second) {
  if (first >= kSyllableFirstByte && first <= kSyllableLastFirstByte) {
    if (second < kSecondByteFirst || second > kSecondByteLast) return 0;
    return kSyllableJohab[static_cast<std::size_t>(
        (first - kSyllableFirstByte) * kSyllableRowLength + (second - kSecondByteFirst))];
  }
  if (first == kJamoFirstByte && second >= kSecondByteFirst && second <= kJamoLastSecondByte) {
    return kJamoJohab[static_cast<std::size_t>(second - kSecondByteFirst)];
  }
  return 0;
}

// Johab code to KS X 1001, 0 when it has no counterpart.
constexpr int JohabToKs(int code) {
  if (code < 0x8000 || code > 0xFFFF) return 0;
  const auto prefix = static_cast<std::size_t>((code >> 5) & 0x3FF);
  const std::uint32_t finals = kJohabIndex.finals[prefix];
  const int final = code & 31;
  if ((finals >> final & 1) == 0) return 0;
  const int below = std::popcount(finals & ((std::uint32_t{1} << final) - 1));
  return kJohabIndex.ksByRank[static_cast<std::size_t>(kJohabIndex.firstRank[prefix] + below)];
}

}  // namespace zepra::hangul::code_lookup
