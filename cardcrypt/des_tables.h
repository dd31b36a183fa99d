// The FIPS 46 tables of the DES engine, in the forms the bit-character engine reads them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zepra::cardcrypt {

// Row d: hex digit d followed by its 4 bit characters, most significant first ("00000" to
// "F1111").
extern const std::array<std::string_view, 16> HexBitTable;

// S1 to S8 as 2048 bit characters: box s, row r, column c at s * 256 + r * 64 + c * 4, the
// 4 output bits most significant first.
inline constexpr int kSBoxTextLength = 2048;
extern const std::array<char, kSBoxTextLength> SBoxText;

// Scatter form: entry n - 1 is the 1-based position that source bit n takes in the result,
// 0 where the bit is dropped.
extern const std::array<std::uint16_t, 64> InitialPermutationScatter;
extern const std::array<std::uint16_t, 64> PermutedChoice1Scatter;  // drops the parity bits
extern const std::array<std::uint16_t, 28> PermutedChoice2LeftScatter;
extern const std::array<std::uint16_t, 28> PermutedChoice2RightScatter;
extern const std::array<std::uint16_t, 32> PermutationPScatter;

// Gather form (as FIPS 46 prints them): entry m - 1 is the source bit of result bit m.
extern const std::array<std::uint16_t, 48> ExpansionGather;
extern const std::array<std::uint16_t, 64> FinalPermutationGather;

// Left shifts of the key halves before each of the 16 iterations.
extern const std::array<std::uint16_t, 16> ShiftSchedule;

}  // namespace zepra::cardcrypt
