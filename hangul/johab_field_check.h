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

// Whether `value` is one of a field's valid values: the index table has -1 for the others.
constexpr bool IsValidField(int value, const std::array<int, kFieldValues>& index) {
  return index[static_cast<std::size_t>(value)] >= 0;
}

}  // namespace johab_fields

// The code with its top bit set (0x8000 + initial * 1024 + medial * 32 + final) when the
// three fields of code (bits 14-10, 9-5 and 4-0) are all valid Johab field values, fill
// values included; else 0. The other bits of code are not looked at.
constexpr int JohabFieldCheck(int code) {
  using namespace johab_fields;
  const bool valid = IsValidField((code >> 10) & 0x1F, kInitialIndex) &&
                     IsValidField((code >> 5) & 0x1F, kMedialIndex) &&
                     IsValidField(code & 0x1F, kFinalIndex);
  return valid ? 0x8000 | (code & 0x7FFF) : 0;
}

}  // namespace zepra::hangul
