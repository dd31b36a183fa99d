// Hex packing and make_CRC: nibble rules, the caller's text afterwards, any length.
#include "checkcode/hex_packing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "checkcode/crc16.h"
#include "tests/checkcode/huge_buffer.h"
#include "zepra.h"

namespace zepra::checkcode {
namespace {

TEST(MakeCrc, PacksTheDigitTextAndLeavesTheRestOfTheText) {
  std::string text = "313233343536373839";  // the nine digits 1 to 9 as hex
  const std::string before = text;
  unsigned char high = 0xEE, low = 0xEE;
  EXPECT_EQ(make_CRC(&high, &low, text.data(), 9), 0);
  EXPECT_EQ(high, 0x31);
  EXPECT_EQ(low, 0xC3);
  EXPECT_EQ(text.substr(0, 9), "123456789");
  EXPECT_EQ(text.substr(9), before.substr(9));
  // The packed bytes go straight to Check_CRC with the same length.
  EXPECT_EQ(Check_CRC(&high, &low, reinterpret_cast<unsigned char*>(text.data()), 9), 0);
}

TEST(HexTextToBytes, OnlyDigitsAndUpperCaseLettersGiveBits) {
  struct Case {
    const char* pair;
    unsigned char byte;
  };
  const Case cases[] = {{"3A", 0x3A}, {"3a", 0x30}, {"0G", 0x00}, {"1f", 0x10},
                        {"FF", 0xFF}, {"09", 0x09}, {" 9", 0x09}, {"@G", 0x00}};
  for (const auto& c : cases) {
    unsigned char byte = 0x77;
    HexTextToBytes(c.pair, &byte, 1);
    EXPECT_EQ(byte, c.byte) << "pair " << c.pair;
  }
}

TEST(MakeCrc, ZeroOrNegativeLengthPacksNothing) {
  for (int length : {0, -1, -1000}) {
    std::string text = "3132";
    unsigned char high = 0xEE, low = 0xEE;
    EXPECT_EQ(make_CRC(&high, &low, text.data(), length), 0);
    EXPECT_EQ(high, 0x00);
    EXPECT_EQ(low, 0x00);
    EXPECT_EQ(text, "3132") << "length " << length;
  }
}

// Over 512 bytes the packing goes in pieces: the result equals packing the whole text at
// once, and nothing outside the caller's 2 * length characters is written.
TEST(MakeCrc, LongTextPacksInPiecesWithTheOneShotResult) {
  for (int length : {511, 512, 513, 1024, 1500}) {
    std::string hex;
    std::vector<unsigned char> expected;
    for (int i = 0; i < length; ++i) {
      const unsigned value = (i * 37 + 11) & 0xFF;
      static const char digits[] = "0123456789ABCDEF";
      hex += digits[value >> 4];
      hex += digits[value & 15];
      expected.push_back(static_cast<unsigned char>(value));
    }
    std::string buffer = hex + "GUARD";
    unsigned char high = 0, low = 0;
    EXPECT_EQ(make_CRC(&high, &low, buffer.data(), length), 0);
    const std::uint16_t crc = ComputeCrc16(expected.data(), length);
    EXPECT_EQ(high, crc >> 8) << "length " << length;
    EXPECT_EQ(low, crc & 0xFF) << "length " << length;
    EXPECT_EQ(0, std::memcmp(buffer.data(), expected.data(), expected.size()));
    EXPECT_EQ(buffer.substr(length, length), hex.substr(length));
    EXPECT_EQ(buffer.substr(2 * length), "GUARD");
  }
}

// Past 2^30 bytes the text's offsets no longer fit an int. All-zero text packs to zero
// bytes, so the check is that of the three bytes the text ends with.
TEST(MakeCrc, LengthAboveTwoToTheThirtyReadsAndWritesOnlyTheText) {
  if (const char* why = testing::WhyNoGigabyteOfWork()) GTEST_SKIP() << why;
  constexpr int kLength = (1 << 30) + 5;
  constexpr std::size_t kTextSize = 2 * static_cast<std::size_t>(kLength);
  constexpr char kLastDigits[] = "31C3A5";
  constexpr unsigned char kLastBytes[] = {0x31, 0xC3, 0xA5};
  testing::HugeBuffer buffer = testing::ZeroedBuffer(kTextSize + 1);
  ASSERT_NE(buffer, nullptr);
  unsigned char* text = buffer.get();
  std::memcpy(text + kTextSize - 6, kLastDigits, 6);
  text[kTextSize] = 'G';  // guard

  unsigned char high = 0, low = 0;
  EXPECT_EQ(make_CRC(&high, &low, reinterpret_cast<char*>(text), kLength), 0);
  const std::uint16_t crc = ComputeCrc16(kLastBytes, 3);
  EXPECT_EQ(high, crc >> 8);
  EXPECT_EQ(low, crc & 0xFF);
  EXPECT_EQ(0, std::memcmp(text + kLength - 3, kLastBytes, 3));
  EXPECT_EQ(text[(1 << 30) - 1], 0);
  EXPECT_EQ(text[1 << 30], 0);
  EXPECT_EQ(0, std::memcmp(text + kTextSize - 6, kLastDigits, 6));
  EXPECT_EQ(text[kTextSize], 'G');
}

}  // namespace
}  // namespace zepra::checkcode
