// LRC: XOR of data[1] .. data[length], written as "%c" with a terminator.
#include "checkcode/lrc.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tests/checkcode/huge_buffer.h"
#include "zepra.h"

namespace zepra::checkcode {
namespace {

TEST(CheckLrc, TableOfMessages) {
  struct Case {
    std::vector<unsigned char> data;
    int length;
    unsigned char check;
  };
  const Case cases[] = {
      {{0x02, 0x31, 0x32, 0x33, 0x03, 0x00}, 4, 0x33},  // up to the ETX
      {{0x02, 0x31, 0x32, 0x33, 0x03, 0x00}, 5, 0x33},  // the zero behind changes nothing
      {{0x02, 0x41, 0x42}, 1, 0x41},                    // data[1] itself
      {{0x02, 0x41}, 0, 0x00},                          // nothing XORed
      {{0x02, 0x41}, -3, 0x00},                         // negative: nothing XORed
      {{0x02, 0x41, 0x41}, 2, 0x00},                    // bytes that cancel
      {{0xFF, 0x80, 0x01}, 2, 0x81},                    // high bytes pass unchanged
  };
  for (const auto& c : cases) {
    char output[3] = {'x', 'x', 'x'};
    EXPECT_EQ(Check_LRC(reinterpret_cast<const char*>(c.data.data()), c.length, output), 1);
    EXPECT_EQ(static_cast<unsigned char>(output[0]), c.check) << "length " << c.length;
    EXPECT_EQ(output[1], '\0');
    EXPECT_EQ(output[2], 'x') << "only two bytes are written";
  }
}

// The longest length a caller can pass: data[1] .. data[INT_MAX], and not one byte more.
TEST(CheckLrc, LengthIntMaxEndsAtItsLastByte) {
  if (const char* why = testing::WhyNoHugeBuffers()) GTEST_SKIP() << why;
  constexpr auto kLast = static_cast<std::size_t>(INT_MAX);
  testing::HugeBuffer data = testing::ZeroedBuffer(kLast + 2);
  ASSERT_NE(data, nullptr);
  data[0] = 0x02;  // the start byte is never included
  data[1] = 0x5A;
  data[kLast - 3] = 0x30;
  data[kLast] = 0x0F;
  data[kLast + 1] = 0xFF;  // behind the last byte XORed
  char output[2] = {'x', 'x'};
  EXPECT_EQ(Check_LRC(reinterpret_cast<const char*>(data.get()), INT_MAX, output), 1);
  EXPECT_EQ(static_cast<unsigned char>(output[0]), 0x5A ^ 0x30 ^ 0x0F);
}

}  // namespace
}  // namespace zepra::checkcode
