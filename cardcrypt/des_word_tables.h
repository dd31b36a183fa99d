// The DES engine's word tables, derived at compile time from the FIPS 46 tables, so that
// each permutation is a handful of lookups and each round eight.
//
// Word forms: a 64-bit block or key text is read digit by digit; a 32-bit half is kept
// rotated right by one bit (bit 32 of the half on top, then bits 1 to 31), which puts
// the six expansion bits of S1, S3, S5 and S7 at bits 26, 18, 10 and 2 of the half, and
// those of S2, S4, S6 and S8 at the same bits of the half rotated left by four. A key
// half after PC-1 (C or D) is the low 28 bits of a word, its bit 1 on top.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cardcrypt/des_tables.h"

namespace zepra::cardcrypt::des_words {

// A table index from a loop counter of the derivations below (never negative).
constexpr std::size_t Index(int i) { return static_cast<std::size_t>(i); }

using Word = std::uint32_t;
using Pair = std::uint64_t;  // two words: the first one in the high half

constexpr Word RotateLeft(Word x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr Word RotateRight(Word x, int n) { return (x >> n) | (x << (32 - n)); }

// Bit n (1 to 32) of a half, in the rotated form.
constexpr Word HalfBit(int n) { return RotateRight(Word{1} << (32 - n), 1); }

// The half's bit (1 to 32) at bit q of the rotated form.
constexpr int HalfBitAt(int q) { return q == 31 ? 32 : 31 - q; }

// Subkey bit m (1 to 48) as it sits in the pair of subkey words.
constexpr Pair SubkeyBit(int m) {
  const int box = (m - 1) / 6;
  const int bit = (m - 1) % 6;  // 0: the input's first bit, the row's high bit
  const int shift = 26 - 8 * (box / 2) + (5 - bit);
  return box % 2 == 0 ? Pair{1} << (32 + shift) : Pair{1} << shift;
}

// The expansion these forms rely on: S-box s reads half bits 4s to 4s + 5 (bit 0 is bit 32
// and bit 33 is bit 1).
constexpr bool ExpansionIsStandard() {
  for (int e = 0; e < 48; ++e) {
    if (ExpansionGather[static_cast<std::size_t>(e)] != (4 * (e / 6) + e % 6 + 31) % 32 + 1)
      return false;
  }
  return true;
}
static_assert(ExpansionIsStandard());

// Bit j (0 to 3, most significant first) of hex digit value v, from its HexBitTable row.
constexpr bool DigitBit(int v, int j) {
  return HexBitTable[static_cast<std::size_t>(v)][static_cast<std::size_t>(1 + j)] == '1';
}

// Character to digit value, -1 for any character that is not "0"-"9", "A"-"F".
inline constexpr auto kHexValue = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int v = 0; v < 16; ++v) {
    table[static_cast<unsigned char>(HexBitTable[static_cast<std::size_t>(v)][0])] =
        static_cast<std::int8_t>(v);
  }
  return table;
}();

using DigitTable = std::array<std::array<Pair, 16>, 16>;  // [digit position][value]

// IP: what digit d of value v contributes to L (first word) and R, rotated.
inline constexpr DigitTable kInitialPermutation = [] {
  DigitTable table{};
  for (int d = 0; d < 16; ++d) {
    for (int v = 0; v < 16; ++v) {
      for (int j = 0; j < 4; ++j) {
        if (!DigitBit(v, j)) continue;
        const int position = InitialPermutationScatter[static_cast<std::size_t>(4 * d + j)];
        table[Index(d)][Index(v)] |=
            position <= 32 ? Pair{HalfBit(position)} << 32 : Pair{HalfBit(position - 32)};
      }
    }
  }
  return table;
}();

// PC-1: what key digit d of value v contributes to C (first word) and D.
inline constexpr DigitTable kPermutedChoice1 = [] {
  DigitTable table{};
  for (int d = 0; d < 16; ++d) {
    for (int v = 0; v < 16; ++v) {
      for (int j = 0; j < 4; ++j) {
        const int position = PermutedChoice1Scatter[static_cast<std::size_t>(4 * d + j)];
        if (position == 0 || !DigitBit(v, j)) continue;  // the parity bits go nowhere
        table[Index(d)][Index(v)] |= position <= 28 ? Pair{1} << (32 + 28 - position)
                                                    : Pair{1} << (28 - (position - 28));
      }
    }
  }
  return table;
}();

// PC-2 of one key half, by 7-bit pieces: [piece][bits] gives the subkey bits, piece 0
// holding the half's bits 1 to 7.
using HalfChoiceTable = std::array<std::array<Pair, 128>, 4>;
constexpr HalfChoiceTable PermutedChoice2Of(const std::array<std::uint16_t, 28>& scatter) {
  HalfChoiceTable table{};
  for (int piece = 0; piece < 4; ++piece) {
    for (int bits = 0; bits < 128; ++bits) {
      for (int i = 0; i < 7; ++i) {
        const int position = scatter[static_cast<std::size_t>(7 * piece + i)];
        if (position != 0 && (bits >> (6 - i) & 1) != 0)
          table[Index(piece)][Index(bits)] |= SubkeyBit(position);
      }
    }
  }
  return table;
}
inline constexpr HalfChoiceTable kPermutedChoice2C =
    PermutedChoice2Of(PermutedChoice2LeftScatter);
inline constexpr HalfChoiceTable kPermutedChoice2D =
    PermutedChoice2Of(PermutedChoice2RightScatter);

// S-box s and then P, for the six input bits x (the first one on top), in the rotated form.
inline constexpr auto kSBoxThenP = [] {
  std::array<std::array<Word, 64>, 8> table{};
  for (int s = 0; s < 8; ++s) {
    for (int x = 0; x < 64; ++x) {
      const int row = (x >> 5) * 2 + (x & 1);
      const int column = (x >> 1) & 15;
      const auto at = static_cast<std::size_t>(s * 256 + row * 64 + column * 4);
      for (int t = 0; t < 4; ++t) {
        if (SBoxText[at + static_cast<std::size_t>(t)] != '1') continue;
        table[Index(s)][Index(x)] |=
            HalfBit(PermutationPScatter[static_cast<std::size_t>(4 * s + t)]);
      }
    }
  }
  return table;
}();

// The final permutation, by the 16 nibbles of R16 (first word) and L16 in the rotated
// form: [nibble][value] gives result bits, result bit 1 on top of the 64.
inline constexpr DigitTable kFinalPermutation = [] {
  std::array<int, 65> resultOf{};  // source bit -> result bit
  for (int m = 1; m <= 64; ++m) resultOf[FinalPermutationGather[Index(m - 1)]] = m;
  DigitTable table{};
  for (int nibble = 0; nibble < 16; ++nibble) {
    for (int v = 0; v < 16; ++v) {
      for (int i = 0; i < 4; ++i) {
        if ((v >> (3 - i) & 1) == 0) continue;
        const int q = 63 - 4 * nibble - i;  // bit of the pair
        const int source = q >= 32 ? HalfBitAt(q - 32) : 32 + HalfBitAt(q);
        table[Index(nibble)][Index(v)] |= Pair{1}
                                          << (64 - resultOf[static_cast<std::size_t>(source)]);
      }
    }
  }
  return table;
}();

}  // namespace zepra::cardcrypt::des_words
