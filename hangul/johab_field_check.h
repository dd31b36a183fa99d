// Validity of the three 5-bit fields (initial, medial, final) of a Johab code.
#pragma once

#include <array>
#include <cstddef>

namespace zepra::hangul {
namespace johab_fields {

constexpr int kFieldValues = 32;  // a 5-bit field

// Index to field value; index 0 is the fill value (no sound).
constexpr std::array<int, 20> kInitialValues = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr std::array<int, 22> kMedialValues = {2,  3,  4,  5,  6,  7,  10, 11, 12, 13, 14,
                                               15, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
// 18 is skipped: Annex 3 leaves that final value unused.
constexpr std::array<int, 28> kFinalValues = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                              11, 12, 13, 14, 15, 16, 17, 19, 20, 21,
                                              22, 23, 24, 25, 26, 27, 28, 29};

// Field value to index, -1 for a value that is not valid.
template <std::size_t N>
constexpr std::array<int, kFieldValues> IndexOf(const std::array<int, N>& values) {
  std::array<int, kFieldValues> index{};
  index.fill(-1);
  for (std::size_t i = 0; i < N; ++i)
    index[static_cast<std::size_t>(values[i])] = static_cast<int>(i);
  return index;
}

constexpr auto kInitialIndex = IndexOf(kInitialValues);
constexpr auto kMedialIndex = IndexOf(kMedialValues);
constexpr auto kFinalIndex = IndexOf(kFinalValues);

// The field value back from its index, or -1 when the value is not valid.
template <std::size_t N>
constexpr int CheckedField(int value, const std::array<int, kFieldValues>& index,
                           const std::array<int, N>& values) {
  const int i = index[static_cast<std::size_t>(value)];
  return i < 0 ? -1 : values[static_cast<std::size_t>(i)];
}

}  // namespace johab_fields

// 0x8000 + initial * 1024 + medial * 32 + final when the three fields of code (bits 14-10,
// 9-5 and 4-0) are all valid Johab field values, fill values included; else 0. The other
// bits of code are not looked at.
constexpr int JohabFieldCheck(int code) {
  using namespace johab_fields;
  const int initial = CheckedField((code >> 10) & 0x1F, kInitialIndex, kInitialValues);
  const int medial = CheckedField((code >> 5) & 0x1F, kMedialIndex, kMedialValues);
  const int final = CheckedField(code & 0x1F, kFinalIndex, kFinalValues);
  if (initial < 0 || medial < 0 || final < 0) return 0;
  return 0x8000 + initial * 1024 + medial * 32 + final;
}

}  // namespace zepra::hangul
