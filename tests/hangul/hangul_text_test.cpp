// The conversion walk over byte texts: lead bytes per direction, pairs without
// counterpart, zero bytes, the ends of the input, and never more bytes than read.
#include "hangul/hangul_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace zepra::hangul {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kUntouched = 0xEE;

struct WalkCase {
  const char* what;
  int direction;
  Bytes source;
  int length;
  Bytes written;  // the target's first bytes; the rest must stay untouched
};

const WalkCase kWalkCases[] = {
    {"syllable then ASCII", 0, {0xB0, 0xA1, 0x41}, 3, {0x88, 0x61, 0x41}},
    {"and back", 1, {0x88, 0x61, 0x41}, 3, {0xB0, 0xA1, 0x41}},
    {"symbol lead byte copied, next byte starts a pair",
     0,
     {0xA1, 0xB0, 0xB0, 0xA1, 0x41},
     5,
     {0xA1, 0x88, 0x7B, 0xA1, 0x41}},
    {"all-fill Johab code has no counterpart", 1, {0x84, 0x41, 0x42}, 3, {0x20, 0x41, 0x42}},
    {"fill letter: space, then its second byte alone",
     0,
     {0xA4, 0xD4, 0x41},
     3,
     {0x20, 0xD4, 0x41}},
    {"lead byte before zero: zero dropped", 1, {0x88, 0x00, 0x41}, 3, {0x88, 0x41}},
    {"lead byte before zero towards Johab", 0, {0xB0, 0x00, 0x41}, 3, {0xB0, 0x41}},
    {"code page 949 extension code becomes a space",
     0,
     {0xB0, 0x41, 0x42},
     3,
     {0x20, 0x41, 0x42}},
    {"second byte below 0x80 in Johab",
     1,
     {0x88, 0x41, 0x84, 0x44},
     4,
     {0xA4, 0xA1, 0xA4, 0xA3}},
    {"letters towards Johab", 0, {0xA4, 0xA3, 0xA4, 0xD3}, 4, {0x84, 0x44, 0x87, 0xA1}},
    {"bytes that lead no code towards Johab",
     0,
     {0x41, 0x7F, 0x80, 0xA3, 0xC9, 0xFF},
     6,
     {0x41, 0x7F, 0x80, 0xA3, 0xC9, 0xFF}},
    {"ASCII towards KS X 1001", 1, {0x02, 0x31, 0x7F, 0x03}, 4, {0x02, 0x31, 0x7F, 0x03}},
    {"space, then the second byte starts a pair", 1, {0x84, 0x88, 0x61}, 3, {0x20, 0xB0, 0xA1}},
    {"unmatched pairs in a row", 1, {0xFF, 0xFF, 0xFF}, 3, {0x20, 0x20, 0xFF}},
    {"pair ending at the last byte converts", 0, {0x41, 0xB0, 0xA1}, 3, {0x41, 0x88, 0x61}},
    {"and back at the last byte", 1, {0x41, 0xD3, 0xB7}, 3, {0x41, 0xC8, 0xFE}},
    {"lone lead byte at the end copied", 0, {0x41, 0xB0}, 2, {0x41, 0xB0}},
    {"the byte past length is not paired", 0, {0x41, 0xB0, 0xA1}, 2, {0x41, 0xB0}},
    {"lead byte before a message's ETX: the ETX stays",
     1,
     {0x02, 0x88, 0x03},
     3,
     {0x02, 0x20, 0x03}},
    {"the same towards Johab", 0, {0x02, 0xB0, 0x03}, 3, {0x02, 0x20, 0x03}},
    {"any direction but 0 is towards KS X 1001", -1, {0x88, 0x61}, 2, {0xB0, 0xA1}},
    {"another direction", 7, {0x88, 0x61}, 2, {0xB0, 0xA1}},
    {"length 0", 0, {0xB0, 0xA1}, 0, {}},
    {"negative length", 1, {0x88, 0x61}, -5, {}},
};

TEST(ConvertHangulText, TableOfWalks) {
  for (const auto& c : kWalkCases) {
    Bytes target(c.source.size() + 4, kUntouched);
    EXPECT_EQ(ConvertHangulText(c.direction, c.source.data(), target.data(), c.length), 0)
        << c.what;
    Bytes expected = c.written;
    expected.resize(target.size(), kUntouched);
    EXPECT_EQ(target, expected) << c.what;
  }
}

// Whatever the bytes, the walk reads only length bytes and writes no more than it reads:
// every 1- and 2-byte input and a stretch of 3-byte inputs, in both directions, into a
// target exactly length bytes long (the sanitizer build catches any overrun).
TEST(ConvertHangulText, NeverWritesMoreThanLengthBytes) {
  for (int direction : {0, 1}) {
    for (int value = 0; value <= 0xFFFFFF; value += value < 0x10000 ? 1 : 0x3F1) {
      const int length = value < 0x100 ? 1 : value < 0x10000 ? 2 : 3;
      Bytes source(static_cast<std::size_t>(length));
      for (int i = 0; i < length; ++i) {
        source[static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(value >> (8 * (length - 1 - i)));
      }
      Bytes target(static_cast<std::size_t>(length) + 1, kUntouched);
      ConvertHangulText(direction, source.data(), target.data(), length);
      ASSERT_EQ(target.back(), kUntouched) << direction << " " << std::hex << value;
    }
  }
}

}  // namespace
}  // namespace zepra::hangul
