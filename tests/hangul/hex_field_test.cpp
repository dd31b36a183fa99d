// Hcdcv's 128-byte hex text field: what it renders, the caller's bytes the conversion
// leaves, and the lengths at and beyond its room. Also called through the built library.
#include "hangul/hex_field.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "hangul/hex_text.h"
#include "tests/support/loaded_library.h"
#include "zepra.h"

namespace zepra::hangul {
namespace {

constexpr char kGuard = 'g';
constexpr std::size_t kGuardSize = 8;

// A caller's target: 128 bytes of field prefilled with prior, then a guard.
std::string CallerTarget(char prior) {
  return std::string(kHexFieldSize, prior) + std::string(kGuardSize, kGuard);
}

std::string Field(const std::string& hex) {
  return hex + std::string(kHexFieldSize - hex.size(), '\0') + std::string(kGuardSize, kGuard);
}

TEST(BytesToHexText, TwoUpperCaseDigitsPerByteHighNibbleFirst) {
  const unsigned char bytes[] = {0x00, 0x09, 0x0A, 0x7F, 0x80, 0xFF, 0x3C};
  std::string text(16, '.');
  BytesToHexText(bytes, text.data(), 7);
  EXPECT_EQ(text, "00090A7F80FF3C..");
  BytesToHexText(bytes, text.data(), 0);
  BytesToHexText(bytes, text.data(), -1);
  EXPECT_EQ(text, "00090A7F80FF3C..");
}

TEST(Hcdcv, ConvertedBytesAsHexThenZeroBytes) {
  struct Case {
    int direction;
    std::string source;
    std::string hex;
  };
  const Case cases[] = {
      {0,
       "\xB0\xA1"
       "A",
       "886141"},
      {1,
       "\x88\x61"
       "A",
       "B0A141"},
      {1, "\x88\x61\x84\x44\xD3\xB7", "B0A1A4A3C8FE"},
      {0,
       "\xA4\xD4"
       "A",
       "20D441"},
  };
  for (const auto& c : cases) {
    std::string target = CallerTarget('x');
    EXPECT_EQ(
        Hcdcv(c.direction, c.source.data(), target.data(), static_cast<int>(c.source.size())),
        0);
    EXPECT_EQ(target, Field(c.hex)) << c.hex;
  }
}

// The caller owns the target: a position the conversion does not write (the zero byte
// dropped here) is rendered with the byte the caller had there.
TEST(Hcdcv, UnwrittenPositionsShowTheCallersBytes) {
  std::string target = CallerTarget('Z');
  EXPECT_EQ(Hcdcv(1,
                  "\x88\x00"
                  "A",
                  target.data(), 3),
            0);
  EXPECT_EQ(target, Field("88415A"));
}

TEST(Hcdcv, SixtyFourBytesFillTheWholeField) {
  std::string source(64, 'A');
  source[62] = '\xB0';
  source[63] = '\xA1';
  std::string target = CallerTarget('x');
  EXPECT_EQ(Hcdcv(0, source.data(), target.data(), 64), 0);
  std::string hex;
  for (int i = 0; i < 62; ++i) hex += "41";
  EXPECT_EQ(target, hex + "8861" + std::string(kGuardSize, kGuard));
}

// Over 64 bytes the first 64 are converted and rendered; nothing past them is read (the
// source here is 64 bytes long) and nothing past the field is written.
TEST(Hcdcv, LongerInputIsCutAtSixtyFourBytes) {
  std::vector<char> source(64, 'A');
  source[63] = '\xB0';  // a lead byte that is now the last byte: copied unconverted
  std::string hex;
  for (int i = 0; i < 63; ++i) hex += "41";
  hex += "B0";
  for (int length : {65, 1000, INT_MAX}) {
    std::string target = CallerTarget('x');
    EXPECT_EQ(Hcdcv(0, source.data(), target.data(), length), 0);
    EXPECT_EQ(target, hex + std::string(kGuardSize, kGuard)) << "length " << length;
  }
}

TEST(Hcdcv, ZeroOrNegativeLengthLeaves128ZeroBytes) {
  for (int length : {0, -1, INT_MIN}) {
    std::string target = CallerTarget('x');
    EXPECT_EQ(Hcdcv(0, "\xB0\xA1", target.data(), length), 0);
    EXPECT_EQ(target, Field("")) << "length " << length;
  }
}

TEST(Hcdcv, ThroughTheBuiltLibrary) {
  zepra::testing::LoadedLibrary library;
  ASSERT_TRUE(library.loaded()) << library.file();
  using HcdcvFunction = int ZEPRA_CALL(int, const char*, char*, int);
  auto* hcdcv = library.Get<HcdcvFunction>("Hcdcv");
  ASSERT_NE(hcdcv, nullptr);
  std::string target = CallerTarget('x');
  EXPECT_EQ(hcdcv(1, "\x02\x88\x61\x84\x44\x03", target.data(), 6), 0);
  EXPECT_EQ(target, Field("02B0A1A4A303"));
}

}  // namespace
}  // namespace zepra::hangul
