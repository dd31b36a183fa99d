// The DES engine's interface: its tables, statuses, key schedule state and refusals.
#include "cardcrypt/des_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "cardcrypt/des_tables.h"

namespace zepra::cardcrypt {
namespace {

// Checks the DES tables and engine against known values, with keys and blocks written as 16
// hexadecimal digits. The table tests compare the engine's scatter tables, which are indexed by
// source bit, with the FIPS tables, which are indexed by result bit. The engine tests first set a
// key through DesBlock, which fills the key schedule held in the engine, and then encipher or
// decipher with it. Refused calls are judged by their status, by an output buffer that keeps its
// filling, and by a schedule that stays the same.
constexpr char kKey[] = "133457799BBCDFF1";
constexpr char kPlain[] = "0123456789ABCDEF";
constexpr char kCipher[] = "85E813540F0AB405";

// Takes exactly kDesTextLength characters, because several tests pass a buffer of just that size,
// with no room for a terminator.
std::string Text(const char* output) { return std::string(output, kDesTextLength); }

// The FIPS 46 tables as printed there (result bit m takes source bit table[m - 1]).
constexpr std::array<int, 64> kFipsInitialPermutation = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
constexpr std::array<int, 56> kFipsPermutedChoice1 = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// The first 24 entries lie in 1 to 28 and the last 24 in 29 to 56, which is why the engine's form
// can be split into a left and a right table.
constexpr std::array<int, 48> kFipsPermutedChoice2 = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr std::array<int, 32> kFipsPermutationP = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                                   26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                                   3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// Every scatter entry names the result position whose FIPS entry is that source bit.
template <std::size_t Sources, std::size_t Results>
void ExpectScatterInverts(const std::array<std::uint16_t, Sources>& scatter,
                          const std::array<int, Results>& gather, int firstSource) {
  // Starts at zero, and a source bit that no result uses keeps that zero; real positions count
  // from 1. For the initial permutation, gather[0] is 58, so expected[57] becomes 1.
  std::array<int, Sources> expected{};
  for (std::size_t m = 0; m < Results; ++m) {
    // With firstSource 29, entry 41 at index 24 gives source 12 and expected[12] = 25, while a
    // left-half entry such as 14 gives -15 and is skipped by the range check.
    const int source = gather[m] - firstSource;
    if (source >= 0 && source < static_cast<int>(Sources))
      expected[source] = static_cast<int>(m) + 1;
  }
  for (std::size_t n = 0; n < Sources; ++n)
    EXPECT_EQ(scatter[n], expected[n]) << "source bit " << n + 1;
}

TEST(DesTables, ScatterFormsInvertTheFipsTables) {
  ExpectScatterInverts(InitialPermutationScatter, kFipsInitialPermutation, 1);
  ExpectScatterInverts(PermutedChoice1Scatter, kFipsPermutedChoice1, 1);
  ExpectScatterInverts(PermutedChoice2LeftScatter, kFipsPermutedChoice2, 1);
  ExpectScatterInverts(PermutedChoice2RightScatter, kFipsPermutedChoice2, 29);
  ExpectScatterInverts(PermutationPScatter, kFipsPermutationP, 1);
  // The eight parity bits occur nowhere in permuted choice 1, so their scatter entries must be 0,
  // meaning no result position.
  for (int parityBit = 8; parityBit <= 64; parityBit += 8) {
    EXPECT_EQ(PermutedChoice1Scatter[parityBit - 1], 0) << "parity bit " << parityBit;
  }
  // The final permutation is the inverse of IP, gathered.
  for (int m = 1; m <= 64; ++m) {
    // Going through both tables must lead back to m. For m = 1 the gather entry has to be 40,
    // since the 40th entry of the initial permutation is 1.
    EXPECT_EQ(kFipsInitialPermutation[FinalPermutationGather[m - 1] - 1], m);
  }
}

TEST(DesTables, HexBitRowsAndSBoxRowsAreWellFormed) {
  // A row is the hexadecimal digit followed by its four bits, so row 10 reads A and then 1010.
  EXPECT_EQ(HexBitTable.front(), "00000");
  EXPECT_EQ(HexBitTable[10], "A1010");
  EXPECT_EQ(HexBitTable.back(), "F1111");
  // Each of the 32 S-box rows holds the 16 four-bit values once, written in "0" and "1".
  for (int row = 0; row < 32; ++row) {
    std::set<std::string> values;
    for (int column = 0; column < 16; ++column) {
      // A row takes 64 characters, 16 values of four each: row 1, column 2 starts at 72.
      const std::string bits(SBoxText.data() + row * 64 + column * 4, 4);
      ASSERT_EQ(bits.find_first_not_of("01"), std::string::npos) << "row " << row;
      values.insert(bits);
    }
    // The set drops duplicates, so 16 different four-bit texts can only be all the values 0 to 15.
    EXPECT_EQ(values.size(), 16u) << "S-box row " << row;
  }
}

TEST(DesEngine, SetKeyTouchesNeitherTextNorOutputAndParityBitsDoNotCount) {
  DesEngine engine;
  char output[kDesTextLength + 1] = "untouched.......";
  ASSERT_EQ(engine.DesBlock(kKey, output, DesMode::SetKey), DesStatus::Done);
  EXPECT_EQ(std::string(output), "untouched.......");
  const KeyScheduleText schedule = engine.KeySchedule();
  EXPECT_TRUE(std::all_of(schedule.begin(), schedule.end(),
                          [](char c) { return c == '0' || c == '1'; }));

  // The same key with every parity bit (the last bit of each byte) flipped.
  ASSERT_EQ(engine.DesBlock("123556789ABDDEF0", nullptr, DesMode::SetKey), DesStatus::Done);
  // The first two bytes went from 13 34 to 12 35, yet the schedule must not differ. The
  // encipherment below therefore runs on the second key and still gives the first key's result.
  EXPECT_EQ(engine.KeySchedule(), schedule);
  ASSERT_EQ(engine.DesBlock(kPlain, output, DesMode::Encipher), DesStatus::Done);
  EXPECT_EQ(Text(output), kCipher);
}

TEST(DesEngine, ARefusedKeyKeepsTheScheduleOfTheLastGoodKey) {
  DesEngine engine;
  ASSERT_EQ(engine.DesBlock(kKey, nullptr, DesMode::SetKey), DesStatus::Done);
  const KeyScheduleText schedule = engine.KeySchedule();
  // A lower-case letter, a G and a space, each after at least eight good digits, so a schedule
  // overwritten before the whole key was checked would show.
  for (const char* badKey : {"133457799bbcdff1", "133457799BBCDFG1", "13345779 BBCDFF1"}) {
    EXPECT_EQ(engine.DesBlock(badKey, nullptr, DesMode::SetKey), DesStatus::NotHexText)
        << badKey;
    EXPECT_EQ(engine.KeySchedule(), schedule) << badKey;
  }
  char output[kDesTextLength];
  ASSERT_EQ(engine.DesBlock(kPlain, output, DesMode::Encipher), DesStatus::Done);
  EXPECT_EQ(Text(output), kCipher);
}

TEST(DesEngine, ARefusedBlockWritesNoOutput) {
  DesEngine engine;
  ASSERT_EQ(engine.DesBlock(kKey, nullptr, DesMode::SetKey), DesStatus::Done);
  for (const DesMode mode : {DesMode::Encipher, DesMode::Decipher}) {
    // The second block is wrong only in its last character, which would expose output written
    // digit by digit. The third starts with a byte that is negative where char is signed; its
    // literal is split because the hex escape would otherwise swallow the digits after it.
    for (const char* badBlock : {"0123456789abcdef", "0123456789ABCDE=",
                                 "\x80"
                                 "123456789ABCDEF"}) {
      char output[kDesTextLength + 1] = "untouched.......";
      EXPECT_EQ(engine.DesBlock(badBlock, output, mode), DesStatus::NotHexText) << badBlock;
      EXPECT_EQ(std::string(output), "untouched.......");
    }
  }
}

TEST(DesEngine, UnknownModesChangeNothing) {
  DesEngine engine;
  ASSERT_EQ(engine.DesBlock(kKey, nullptr, DesMode::SetKey), DesStatus::Done);
  const KeyScheduleText schedule = engine.KeySchedule();
  // Key and block are both good here, so the mode alone must cause the refusal.
  for (const int mode : {0, 5, -1}) {
    char output[kDesTextLength + 1] = "untouched.......";
    EXPECT_EQ(engine.DesBlock(kPlain, output, static_cast<DesMode>(mode)),
              DesStatus::UnknownMode);
    EXPECT_EQ(std::string(output), "untouched.......");
    EXPECT_EQ(engine.KeySchedule(), schedule);
  }
}

TEST(DesEngine, ClearKeyLeavesSpacesAndTheOldKeyIsGone) {
  DesEngine engine;
  // A new engine's schedule is all spaces, and this copy is what ClearKey has to bring back.
  const KeyScheduleText fresh = engine.KeySchedule();
  EXPECT_TRUE(std::all_of(fresh.begin(), fresh.end(), [](char c) { return c == ' '; }));

  ASSERT_EQ(engine.DesBlock(kKey, nullptr, DesMode::SetKey), DesStatus::Done);
  EXPECT_EQ(engine.DesBlock(nullptr, nullptr, DesMode::ClearKey),
            DesStatus::Done);  // reads nothing
  EXPECT_EQ(engine.KeySchedule(), fresh);
  char output[kDesTextLength];
  // Enciphering without a key is not refused: the status is still Done, and only the differing
  // text shows that the old key is gone.
  ASSERT_EQ(engine.DesBlock(kPlain, output, DesMode::Encipher), DesStatus::Done);
  EXPECT_NE(Text(output), kCipher);
}

TEST(DesEngine, EnginesKeepSchedulesOfTheirOwn) {
  DesEngine first;
  DesEngine second;
  // Both keys are set before either engine is used, so a schedule shared between them would make
  // the first engine decipher with the second key and miss kPlain.
  ASSERT_EQ(first.DesBlock(kKey, nullptr, DesMode::SetKey), DesStatus::Done);
  ASSERT_EQ(second.DesBlock("0E329232EA6D0D73", nullptr, DesMode::SetKey), DesStatus::Done);
  char output[kDesTextLength];
  ASSERT_EQ(first.DesBlock(kCipher, output, DesMode::Decipher), DesStatus::Done);
  EXPECT_EQ(Text(output), kPlain);
  // A known pair for the second key, whose result is sixteen zero digits.
  ASSERT_EQ(second.DesBlock("8787878787878787", output, DesMode::Encipher), DesStatus::Done);
  EXPECT_EQ(Text(output), "0000000000000000");
}

}  // namespace
}  // namespace zepra::cardcrypt
