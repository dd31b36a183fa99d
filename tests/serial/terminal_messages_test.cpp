// Terminal messages through the fake: frame limits, failures, the reader's idle limit
// and over-long messages, and what the reader hands out and acknowledges.
#include "serial/terminal_messages.h"

#include <gtest/gtest.h>

#include "tests/serial/serial_fixture.h"

namespace zepra::testing {
namespace {

using Kind = FakeOperation::Kind;
using Bytes = std::vector<unsigned char>;

// Runs the terminal message exports against a fake COM3 and a fake clock. Each test scripts what
// the port does (write outcomes, waiting input, timed arrivals), makes the call on the test's own
// thread, then compares the result with the bytes put out, the pauses taken and the calls
// recorded. A port opened by the fixture is needed first, and the fake's state carries over
// between the calls of one test, so later expectations count on the earlier ones.
class TerminalMessagesTest : public SerialFakeTest {
 protected:
  void SetUp() override { OpenCom3(); }
};

// Ports 0 and 11 lie just outside 1 to 10. Length 1024 is refused because the check byte needs the
// last place of the 1024-byte area.
TEST_F(TerminalMessagesTest, WriteLengthsOutsideTheWorkAreaWriteNothing) {
  const Bytes data(1100, 0x41);
  EXPECT_EQ(exported::VBWriteCommBlock(window, data.data(), -1, 3), 0);
  EXPECT_EQ(exported::VBWriteCommBlock(window, data.data(), 1024, 3), 0);
  EXPECT_EQ(exported::VBWriteCommBlock(window, data.data(), 5, 0), 0);
  EXPECT_EQ(exported::VBWriteCommBlock(window, data.data(), 5, 11), 0);
  EXPECT_TRUE(calls.calls().empty());

  // The longest message: 1023 bytes and the check byte fill 1024. The check leaves out the first
  // byte; with it, an odd 1023 bytes of 0x41 would give 0x41, not 0.
  EXPECT_EQ(exported::VBWriteCommBlock(window, data.data(), 1023, 3), 1);
  ASSERT_EQ(Output().size(), 1024u);
  EXPECT_EQ(Output().back(), 0x00) << "1022 bytes of 0x41 XOR to zero";
  EXPECT_EQ(systemFake.sleeps, std::vector<std::uint32_t>{100});
  EXPECT_EQ(calls.Names(), (std::vector<std::string>{"System.Sleep", "Serial.StartWrite"}));
}

// A write refused at its start returns 0 without a message box. One that fails after it has
// started still returns 1, and only the box tells of the error.
TEST_F(TerminalMessagesTest, WriteFailures) {
  const unsigned char message[] = {0x02, 0x31, 0x03};
  com3.writes.push_back({Kind::kFailAtOnce, platform::kErrorIoDevice});
  EXPECT_EQ(exported::VBWriteCommBlock(window, message, 3, 3), 0);
  EXPECT_EQ(calls.Names().back(), "Serial.ClearError");
  EXPECT_TRUE(systemFake.messageBoxes.empty());

  com3.writes.push_back({Kind::kPendingThenFail, 1117, 2});
  EXPECT_EQ(exported::VBWriteCommBlock(window, message, 3, 3), 1);
  ASSERT_EQ(systemFake.messageBoxes.size(), 1u);
  EXPECT_EQ(systemFake.messageBoxes[0].text, "<CE-1117>");
  EXPECT_EQ(systemFake.messageBoxes[0].owner, window);
  EXPECT_EQ(calls.Count("Serial.WaitWrite"), 3);
}

// Four message bytes and the check make five. The script takes 1, 2 and 1 of them, so a fourth
// start sends the last.
TEST_F(TerminalMessagesTest, AFrameTheDeviceTakesInPiecesArrivesWhole) {
  com3.writes = {{Kind::kAtOnce, 0, 0, 1}, {Kind::kPending, 0, 0, 2}, {Kind::kAtOnce, 0, 0, 1}};
  const unsigned char message[] = {0x02, 0xB0, 0xA1, 0x03};
  EXPECT_EQ(exported::VBWriteCommBlock(window, message, 4, 3), 1);
  // The check is taken over the converted bytes and the ETX: 0x88 ^ 0x61 ^ 0x03 = 0xEA. Over the
  // unconverted pair it would be 0x12.
  EXPECT_EQ(Output(), (Bytes{0x02, 0x88, 0x61, 0x03, 0xEA}));
  EXPECT_EQ(calls.Count("Serial.StartWrite"), 4);
}

// The 0xEE filling shows that exactly five bytes are stored and no terminator follows them.
TEST_F(TerminalMessagesTest, ReadHandsOutTheConvertedMessageThenAcknowledges) {
  com3.input = {0x02, 0x88, 0x61, 0x41, 0x03, 0x37};
  unsigned char target[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(exported::VBReadComm(window, 3, target), 5);
  EXPECT_EQ(Bytes(target, target + 8), (Bytes{0x02, 0xB0, 0xA1, 0x41, 0x03, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(Output(), Bytes{0x06});
  EXPECT_EQ(systemFake.sleeps, std::vector<std::uint32_t>{100});
  EXPECT_EQ(com3.input, std::deque<unsigned char>{0x37}) << "nothing is read behind the ETX";
}

// A received 0xFF is lost and counts as one idle poll of a microsecond, no more: a long
// run of them costs no waiting, and only a terminal that sends nothing else for 300,000 of
// them meets the limit.
TEST_F(TerminalMessagesTest, ReceivedFfBytesAreIdlePollsNotWaits) {
  com3.input.assign(5000, 0xFF);
  for (const unsigned char b : {0x02, 0x41, 0x03}) com3.input.push_back(b);
  unsigned char target[4] = {};
  const std::uint64_t start = systemFake.nowMs;
  EXPECT_EQ(exported::VBReadComm(window, 3, target), 3);
  EXPECT_EQ(Bytes(target, target + 3), (Bytes{0x02, 0x41, 0x03}));
  EXPECT_EQ(systemFake.nowMs - start, 100u) << "only the ACK's pause";

  // One byte more than the limit can use up, so the byte left over shows exactly where the reader
  // stopped.
  com3.input.assign(300'002, 0xFF);
  EXPECT_EQ(exported::VBReadComm(window, 3, target), -1);
  EXPECT_EQ(com3.input.size(), 1u) << "given up at the 300,001st idle poll";
}

// A pair's first byte must not take the ETX as its second, or the reader would miss the end of the
// message.
TEST_F(TerminalMessagesTest, ALeadByteBeforeTheEtxBecomesASpaceAndTheEtxStays) {
  com3.input = {0x02, 0x41, 0x88, 0x03};
  unsigned char target[4] = {};
  EXPECT_EQ(exported::VBReadComm(window, 3, target), 4);
  EXPECT_EQ(Bytes(target, target + 4), (Bytes{0x02, 0x41, 0x20, 0x03}));
}

TEST_F(TerminalMessagesTest, ReadGivesUpWithoutTouchingTargetOrAcknowledging) {
  unsigned char target[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  std::uint64_t start = systemFake.nowMs;
  EXPECT_EQ(exported::VBReadComm(window, 3, target), -1);
  EXPECT_EQ(systemFake.nowMs - start, 300u) << "the idle limit is 0.3 s of waiting";
  // Bytes that come do not start the idle time again.
  start = systemFake.nowMs;
  com3.input = {0x41, 0x42};
  // Both arrivals fall within the 300 ms. Were the idle time started again by each byte, the call
  // would end at 250 + 300 = 550 ms.
  com3.arrivals = {{start + 100, {0x43}}, {start + 250, {0x44}}};
  EXPECT_EQ(exported::VBReadComm(window, 3, target), -1);
  EXPECT_EQ(systemFake.nowMs - start, 300u);
  EXPECT_TRUE(com3.input.empty());

  // The reader stops once its area is full, which leaves 1030 - 1024 = 6 bytes in the input.
  com3.input.assign(1030, 0x41);  // no ETX within the 1024-byte area
  EXPECT_EQ(exported::VBReadComm(window, 3, target), -1);
  EXPECT_EQ(com3.input.size(), 6u);

  EXPECT_EQ(exported::VBReadComm(window, 0, target), -1);
  EXPECT_EQ(exported::VBReadComm(window, 11, target), -1);
  EXPECT_EQ(Bytes(target, target + 4), (Bytes{0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_TRUE(Output().empty());
}

// The reader takes a message that comes during its idle time as soon as it is there.
TEST_F(TerminalMessagesTest, ReadWaitsForAMessageThatComesWithinTheIdleTime) {
  const std::uint64_t start = systemFake.nowMs;
  // The gap splits a two-byte character, so its first byte has to be kept over 170 ms of waiting.
  com3.arrivals = {{start + 120, {0x02, 0x88}}, {start + 290, {0x61, 0x03}}};
  unsigned char target[4] = {};
  EXPECT_EQ(exported::VBReadComm(window, 3, target), 4);
  EXPECT_EQ(Bytes(target, target + 4), (Bytes{0x02, 0xB0, 0xA1, 0x03}));
  EXPECT_EQ(systemFake.nowMs - start, 290u + 100u) << "taken at 290 ms, acknowledged 100 ms on";
  EXPECT_EQ(Output(), Bytes{0x06});
  EXPECT_EQ(systemFake.sleeps, std::vector<std::uint32_t>{100});
}

// 1023 bytes and the ETX fill the 1024-byte area exactly; the extra byte of target is a guard
// against writing past them.
TEST_F(TerminalMessagesTest, ALongestMessageFitsTarget) {
  com3.input.assign(1023, 0x41);
  com3.input.push_back(0x03);
  Bytes target(1025, 0xEE);
  EXPECT_EQ(exported::VBReadComm(window, 3, target.data()), 1024);
  EXPECT_EQ(target[1022], 0x41);
  EXPECT_EQ(target[1023], 0x03);
  EXPECT_EQ(target[1024], 0xEE);
}

}  // namespace
}  // namespace zepra::testing
