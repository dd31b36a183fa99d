// CRC-16/XMODEM: the table, the published check values, MatchCrc16 and Check_CRC.
#include "checkcode/crc16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zepra.h"

namespace zepra::checkcode {
namespace {

// The pointer reads the string's own storage, so it holds only while that string lives unchanged.
const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(CrcTable, EveryEntryIsTheShiftedPolynomialRegister) {
  for (unsigned i = 0; i < 256; ++i) {
    // The register is masked only at the comparison, since the test of bit 15 ignores what piles
    // up above it. For entry 1, seven shifts take 0x0100 to 0x8000, and the eighth gives 0x11021,
    // masked to 0x1021.
    unsigned reg = i << 8;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1;
    ASSERT_EQ(CrcTable[i], reg & 0xFFFF) << "entry " << i;
  }
  EXPECT_EQ(CrcTable[0x00], 0x0000);
  EXPECT_EQ(CrcTable[0x01], 0x1021);
  EXPECT_EQ(CrcTable[0x02], 0x2042);
  EXPECT_EQ(CrcTable[0x10], 0x1231);
  EXPECT_EQ(CrcTable[0x80], 0x9188);
  EXPECT_EQ(CrcTable[0xFF], 0x1EF0);
}

TEST(ComputeCrc16, PublishedCheckValues) {
  struct Case {
    std::string data;
    std::uint16_t crc;
  };
  const Case cases[] = {
      {"123456789", 0x31C3},          {"abc", 0x9DD6}, {"", 0x0000},
      {std::string(1, '\0'), 0x0000}, {"A", 0x58E5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComputeCrc16(Bytes(c.data), static_cast<int>(c.data.size())), c.crc)
        << "data \"" << c.data << "\"";
  }
}

TEST(ComputeCrc16, NegativeLengthChecksNothingAndPiecesChain) {
  const std::string digits = "123456789";
  EXPECT_EQ(ComputeCrc16(Bytes(digits), -5), 0x0000);
  // The third argument is the register to go on from, so 4 bytes and then 5 must give the check of
  // all 9.
  const std::uint16_t first = ComputeCrc16(Bytes(digits), 4);
  EXPECT_EQ(ComputeCrc16(Bytes(digits) + 4, 5, first), 0x31C3);
}

// Eight bytes a step with a byte-wise tail must agree with one byte a step, for every
// length around the step size and for starts that are not aligned.
TEST(ComputeCrc16, SlicingAgreesWithTheByteTable) {
  std::vector<unsigned char> data(96);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // 151 is odd, so the 96 bytes all differ and a byte taken from the wrong place shows up.
    data[i] = static_cast<unsigned char>(i * 151 + 7);
  }
  for (int start = 0; start < 8; ++start) {
    std::uint16_t expected = 0x1D0F;  // any register to continue from
    for (int length = 0; start + length <= 80; ++length) {
      EXPECT_EQ(ComputeCrc16(data.data() + start, length, 0x1D0F), expected)
          << "start " << start << " length " << length;
      // The highest index read is 80, inside the 96 bytes.
      const unsigned char next = data[static_cast<std::size_t>(start + length)];
      // Extends the reference by one byte after each comparison. The first step at start 0 has
      // register 0x1D0F and byte 0x07, so it takes entry 0x1A; the cast drops the bits shifted
      // past 16.
      expected = static_cast<std::uint16_t>(CrcTable[(expected >> 8) ^ next] ^ (expected << 8));
    }
  }
}

TEST(MatchCrc16, AnswersOneOnlyForTheRightPair) {
  const std::string digits = "123456789";
  // The high byte of 0x31C3 comes first.
  const unsigned char right[] = {0x31, 0xC3};
  const unsigned char swapped[] = {0xC3, 0x31};
  EXPECT_EQ(MatchCrc16(right, Bytes(digits), 9), 1);
  EXPECT_EQ(MatchCrc16(swapped, Bytes(digits), 9), 0);
}

TEST(CheckCrcExport, ZeroForAMatchMinusOneOtherwise) {
  const std::string digits = "123456789";
  const unsigned char high = 0x31, low = 0xC3;
  // Success is 0 here, where MatchCrc16 answers 1.
  EXPECT_EQ(Check_CRC(&high, &low, Bytes(digits), 9), 0);
  EXPECT_EQ(Check_CRC(&low, &high, Bytes(digits), 9), -1);
  const unsigned char zero = 0;
  // With no bytes the register stays 0, which a pair of zeros matches.
  EXPECT_EQ(Check_CRC(&zero, &zero, Bytes(digits), 0), 0);
}

}  // namespace
}  // namespace zepra::checkcode
