// ReadCommBlock's maximum is the application's DWORD: a negative one reads nothing.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/serial/serial_fixture.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

using ReadCommBlockMaximum = SerialFakeTest;

// Ten bytes wait; the buffer has room for eight and a guard behind them. A maximum taken
// as some four billion would read all ten over the guard.
TEST_F(ReadCommBlockMaximum, NegativeReadsNothingAsZeroDoes) {
  OpenCom3();
  for (const int maximum : {0, -1, -10, INT_MIN}) {
    SCOPED_TRACE(maximum);
    com3.input.assign(10, 0x41);
    std::string buffer = "xxxxxxxxGUARD";
    EXPECT_EQ(::ReadCommBlock(window, buffer.data(), maximum, 3), 0);
    EXPECT_EQ(buffer, std::string(4, '\0') + "xxxxGUARD");
    EXPECT_EQ(com3.input.size(), 10u);
    EXPECT_EQ(calls.Count("Serial.StartRead"), 0);
  }
  com3.input.assign(10, 0x41);
  std::string buffer = "xxxxxxxxGUARD";
  EXPECT_EQ(::ReadCommBlock(window, buffer.data(), 8, 3), 8);
  EXPECT_EQ(buffer, "AAAAAAAAGUARD");
}

}  // namespace
}  // namespace zepra::testing
