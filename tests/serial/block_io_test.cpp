// Block reads and writes, the one-byte poll and ReadComm through the fake: counts,
// failures at once and after a wait, their codes and message boxes, and the idle limit.
#include "serial/block_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "serial/terminal_messages.h"
#include "tests/serial/serial_fixture.h"

namespace zepra::testing {
namespace {

using Kind = FakeOperation::Kind;
using Bytes = std::vector<unsigned char>;

// Drives the block calls on a fake COM3 that is opened before each test. A test queues input or
// scripts how the next reads and writes turn out, makes the call, then checks the result, the
// recorded platform calls, the fake clock and the message boxes. Calls, boxes and sleeps pile up
// within a test, so loops over cases clear whatever they count before the next case.
class BlockIoTest : public SerialFakeTest {
 protected:
  void SetUp() override { OpenCom3(); }

  // Expects exactly one box since the last clear, with the same text as message and caption. The
  // ASSERT leaves only this helper, not the test that called it.
  void ExpectCommErrorBox(const std::string& text) {
    ASSERT_EQ(systemFake.messageBoxes.size(), 1u);
    const auto& box = systemFake.messageBoxes[0];
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, text);
    EXPECT_EQ(box.owner, window);
    EXPECT_EQ(box.type, platform::kMessageBoxOk);
  }
};

TEST_F(BlockIoTest, ReadCommBlockTakesWhatIsWaitingUpToTheMaximum) {
  com3.input = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  unsigned char buffer[16];
  EXPECT_EQ(exported::ReadCommBlock(window, buffer, 4, 3), 4);
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0, 1, 2, 3}));
  EXPECT_EQ(com3.input.size(), 6u);
  EXPECT_EQ(calls.calls().back().detail, "4") << "the read asks for the smaller count";
  EXPECT_EQ(exported::ReadCommBlock(window, buffer, 100, 3), 6);
  EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(systemFake.debugTexts.empty());
}

TEST_F(BlockIoTest, ReadCommBlockZeroesFourBytesAndReadsNothingWhenNothingIsWanted) {
  unsigned char buffer[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(exported::ReadCommBlock(window, buffer, 0, 3), 0);
  EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{0, 0, 0, 0, 9, 9}));
  com3.input = {0x41};
  EXPECT_EQ(exported::ReadCommBlock(window, buffer, 0, 3), 0);
  com3.input.clear();
  EXPECT_EQ(exported::ReadCommBlock(window, buffer, 4, 3), 0);
  EXPECT_EQ(calls.Count("Serial.StartRead"), 0);
  // A failed status query counts as an empty queue.
  com3.input = {0x41};
  calls.FailNamed("Serial.ClearError");
  EXPECT_EQ(exported::ReadCommBlock(window, buffer, 4, 3), 0);
  EXPECT_EQ(calls.Count("Serial.StartRead"), 0);
}

TEST_F(BlockIoTest, ReadFailingAtOnceClearsTheErrorQuietly) {
  com3.input = {0x41, 0x42};
  com3.reads.push_back({Kind::kFailAtOnce, platform::kErrorIoDevice});
  unsigned char buffer[4];
  EXPECT_EQ(exported::ReadCommBlock(window, buffer, 4, 3), 0);
  EXPECT_EQ(calls.Names(), (std::vector<std::string>{"Serial.ClearError", "Serial.StartRead",
                                                     "Serial.ClearError"}));
  EXPECT_TRUE(systemFake.messageBoxes.empty());
}

TEST_F(BlockIoTest, PendingReadWritesTheDebugTextAndWaitsAgainWhileIncomplete) {
  com3.input = {0x41, 0x42, 0x43};
  com3.reads.push_back({Kind::kPending, 0, 2});
  unsigned char buffer[4];
  EXPECT_EQ(exported::ReadCommBlock(window, buffer, 4, 3), 3);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x41, 0x42, 0x43}));
  ASSERT_EQ(systemFake.debugTexts, std::vector<std::string>{"\x0A\x0DIO Pending"});
  EXPECT_EQ(calls.Count("Serial.WaitRead"), 3);
  EXPECT_TRUE(systemFake.messageBoxes.empty());
}

TEST_F(BlockIoTest, PendingReadThatFailsShowsTheCodeAndClearsTheError) {
  com3.input = {0x41};
  com3.reads.push_back({Kind::kPendingThenFail, 1117, 1});
  unsigned char buffer[4];
  EXPECT_EQ(exported::ReadCommBlock(window, buffer, 4, 3), 0);
  ExpectCommErrorBox("<CE-1117>");
  EXPECT_EQ(calls.Names().back(), "Serial.ClearError");
  // The largest code shows in unsigned decimal.
  systemFake.messageBoxes.clear();
  com3.reads.push_back({Kind::kPendingThenFail, 0xFFFFFFFF, 0});
  exported::ReadCommBlock(window, buffer, 4, 3);
  ExpectCommErrorBox("<CE-4294967295>");
}

TEST_F(BlockIoTest, OnePollTakesOneByteAndTellsFFFromNothing) {
  const platform::DeviceHandle device = serial::Ports().Handle(3);
  EXPECT_EQ(serial::PollByte(link, window, device), std::nullopt);
  com3.input = {0xFF, 0x00, 0xFE};
  EXPECT_EQ(serial::PollByte(link, window, device), 0xFF);
  EXPECT_EQ(com3.input.size(), 2u) << "the 0xFF is consumed";
  EXPECT_EQ(serial::PollByte(link, window, device), 0x00);
  EXPECT_EQ(serial::PollByte(link, window, device), 0xFE);
}

TEST_F(BlockIoTest, WriteCommBlockPausesThenWrites) {
  const unsigned char data[] = {0x02, 0x41, 0x03};
  EXPECT_EQ(exported::WriteCommBlock(window, data, 3, 3), 1);
  EXPECT_EQ(calls.Names(), (std::vector<std::string>{"System.Sleep", "Serial.StartWrite"}));
  EXPECT_EQ(systemFake.sleeps, std::vector<std::uint32_t>{100});
  EXPECT_EQ(Output(), (Bytes{0x02, 0x41, 0x03}));
  // Length 0 still pauses and writes (nothing).
  EXPECT_EQ(exported::WriteCommBlock(window, data, 0, 3), 1);
  EXPECT_EQ(systemFake.sleeps.size(), 2u);
  EXPECT_EQ(calls.calls().back().detail, "0");
}

TEST_F(BlockIoTest, WriteOutcomes) {
  struct Case {
    FakeOperation operation;
    int result;
    const char* box;  // null: none
    int clearErrors;
  };
  const Case cases[] = {
      {{Kind::kAtOnce}, 1, nullptr, 0},
      {{Kind::kFailAtOnce, platform::kErrorIoDevice}, 0, nullptr, 1},
      {{Kind::kPending, 0, 3}, 1, nullptr, 0},
      {{Kind::kPendingThenFail, 31, 1}, 1, "<CE-31>", 1},
  };
  const unsigned char data[] = {0x41};
  for (const Case& c : cases) {
    calls = FakeCalls{};
    systemFake.messageBoxes.clear();
    com3.writes.push_back(c.operation);
    EXPECT_EQ(exported::WriteCommBlock(window, data, 1, 3), c.result);
    EXPECT_EQ(calls.Count("Serial.ClearError"), c.clearErrors);
    if (c.box == nullptr) {
      EXPECT_TRUE(systemFake.messageBoxes.empty());
    } else {
      ExpectCommErrorBox(c.box);
    }
    if (c.operation.kind == Kind::kPending) {
      EXPECT_EQ(calls.Count("Serial.WaitWrite"), 4);
    }
  }
}

// A device that takes part of a write gets the rest, piece by piece, while each piece
// moves something and the write time-out (1 s from the start) has not passed.
TEST_F(BlockIoTest, AWriteTheDeviceTakesInPartIsContinued) {
  using Operation = FakeOperation;
  struct Case {
    const char* what;
    std::vector<Operation> writes;
    int result;
    std::size_t bytesOnTheWire;
    const char* box;  // null: none
  };
  const Case cases[] = {
      {"two pieces at once", {{Kind::kAtOnce, 0, 0, 2}}, 1, 5, nullptr},
      {"a piece after a wait",
       {{Kind::kAtOnce, 0, 0, 2}, {Kind::kPending, 0, 1, 1}, {Kind::kAtOnce}},
       1,
       5,
       nullptr},
      {"nothing taken in time", {{Kind::kPending, 0, 0, 0, 1000}}, 1, 0, nullptr},
      {"the time-out ends it",
       {{Kind::kPending, 0, 0, 1, 400},
        {Kind::kPending, 0, 0, 1, 400},
        {Kind::kPending, 0, 0, 1, 400}},
       1,
       3,
       nullptr},
      {"a later piece fails at once",
       {{Kind::kAtOnce, 0, 0, 2}, {Kind::kFailAtOnce, 1117}},
       1,
       2,
       "<CE-1117>"},
      {"a later piece fails after a wait",
       {{Kind::kAtOnce, 0, 0, 4}, {Kind::kPendingThenFail, 31}},
       1,
       4,
       "<CE-31>"},
      {"the first piece fails at once", {{Kind::kFailAtOnce, 1117}}, 0, 0, nullptr},
  };
  const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    com3.output.clear();
    com3.writes.assign(c.writes.begin(), c.writes.end());
    systemFake.messageBoxes.clear();
    EXPECT_EQ(exported::WriteCommBlock(window, data.data(), 5, 3), c.result);
    EXPECT_EQ(Output(), Bytes(data.begin(), data.begin() + c.bytesOnTheWire));
    if (c.box == nullptr) {
      EXPECT_TRUE(systemFake.messageBoxes.empty());
    } else {
      ExpectCommErrorBox(c.box);
    }
    EXPECT_TRUE(com3.writes.empty()) << "every scripted piece was asked for";
  }
}

TEST_F(BlockIoTest, BadPortNumbersAndLengthsAreRefusedAtOnce) {
  unsigned char buffer[4] = {9, 9, 9, 9};
  const unsigned char data[] = {0x41};
  for (const int port : {0, 11, -1}) {
    EXPECT_EQ(exported::ReadCommBlock(window, buffer, 4, port), 0);
    EXPECT_EQ(exported::WriteCommBlock(window, data, 1, port), 0);
    EXPECT_EQ(exported::ReadComm(window, port), -1);
  }
  EXPECT_EQ(exported::WriteCommBlock(window, data, -1, 3), 0);
  EXPECT_TRUE(calls.calls().empty());
}

TEST_F(BlockIoTest, APortNeverOpenedYieldsThePlatformsFailure) {
  serialFake.AddDevice("\\\\.\\COM4").input = {0x41};
  unsigned char buffer[4];
  const unsigned char data[] = {0x41};
  EXPECT_EQ(exported::ReadCommBlock(window, buffer, 4, 4), 0);
  EXPECT_EQ(exported::WriteCommBlock(window, data, 1, 4), 0);
  EXPECT_TRUE(serialFake.Device("\\\\.\\COM4").output.empty());
}

TEST_F(BlockIoTest, ReadCommCountsUpToTheEtxAndLeavesTheRest) {
  com3.input = {0x02, 0x41, 0x42, 0x03, 0x03};
  EXPECT_EQ(exported::ReadComm(window, 3), 4);
  EXPECT_EQ(exported::ReadComm(window, 3), 1);
  EXPECT_TRUE(com3.input.empty());
}

TEST_F(BlockIoTest, ReadCommGivesUpOnAMessageLongerThanItsArea) {
  com3.input.assign(1100, 0x41);
  EXPECT_EQ(exported::ReadComm(window, 3), -1);
  EXPECT_EQ(com3.input.size(), 1100u - 1024u) << "the rest stays queued";
  com3.input.assign(1023, 0x41);
  com3.input.push_back(0x03);
  EXPECT_EQ(exported::ReadComm(window, 3), 1024) << "1024 bytes with the ETX fit";
}

// The idle limit is a time: 30 s spent waiting while nothing arrives. The reader blocks
// on the device between polls, and a byte that arrives does not start the time again.
TEST_F(BlockIoTest, ReadCommIdleLimitIsThirtySecondsOfWaiting) {
  struct Case {
    const char* what;
    std::vector<FakeArrival> arrivals;  // at milliseconds after the call
    int result;
    std::uint64_t endsAfterMs;
  };
  const Case cases[] = {
      {"nothing arrives", {}, -1, 30'000},
      {"bytes do not start the time again", {{10'000, {0x41}}, {25'000, {0x42}}}, -1, 30'000},
      {"an ETX within the time", {{10'000, {0x41}}, {29'999, {0x42, 0x03}}}, 3, 29'999},
      // The poll takes the 0xFF as nothing, and the reader waits on for what follows.
      {"0xFF counts as nothing", {{1'000, {0xFF}}, {2'000, {0x41, 0x03}}}, 2, 2'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls = FakeCalls{};
    systemFake.sleeps.clear();
    const std::uint64_t start = systemFake.nowMs;
    for (const FakeArrival& arrival : c.arrivals) {
      com3.arrivals.push_back({start + arrival.atMs, arrival.bytes});
    }
    EXPECT_EQ(exported::ReadComm(window, 3), c.result);
    EXPECT_EQ(systemFake.nowMs - start, c.endsAfterMs);
    EXPECT_TRUE(systemFake.sleeps.empty()) << "a pause in place of a wait";
    const auto names = calls.Names();
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end(),
                                 [](const std::string& a, const std::string& b) {
                                   return a == "Serial.ClearError" && a == b;
                                 }),
              names.end())
        << "a poll that found nothing is followed by a wait, never by another poll";
  }
}

// A device whose waits fail at once (as Wine's driver fails WaitCommEvent on a
// pseudo-terminal, or a port that is not open) is not polled back to back: each failed
// wait is followed by a short pause, up to the same idle time.
TEST_F(BlockIoTest, ReadCommPausesBetweenPollsWhenWaitsCannotBlock) {
  serialFake.AddDevice("\\\\.\\COM4");  // never opened
  serialFake.plannedFailureCode = platform::kErrorOperationAborted;
  for (const int port : {3, 4}) {
    SCOPED_TRACE(port);
    calls = FakeCalls{};
    systemFake.sleeps.clear();
    calls.FailNamed("Serial.WaitForInput", 1'000'000);
    const std::uint64_t start = systemFake.nowMs;
    EXPECT_EQ(exported::ReadComm(window, port), -1);
    EXPECT_EQ(systemFake.nowMs - start, 30'000u);
    ASSERT_FALSE(systemFake.sleeps.empty());
    EXPECT_EQ(systemFake.sleeps.size(),
              static_cast<std::size_t>(calls.Count("Serial.WaitForInput")));
  }
}

// A status query or a wait failing with a code that only a device that has gone gives (a
// reader pulled out) ends both readers at once with the result of their idle limit; any
// other failure keeps them waiting to it. No byte of the message is handed out, no ACK sent.
TEST_F(BlockIoTest, AReaderWhoseDeviceHasGoneGivesUpAtOnce) {
  struct Case {
    const char* call;
    platform::ErrorCode code;
    bool gone;
  };
  const Case cases[] = {
      {"Serial.ClearError", platform::kErrorBadCommand, true},
      {"Serial.ClearError", platform::kErrorAccessDenied, true},
      {"Serial.ClearError", platform::kErrorDeviceNotConnected, true},
      {"Serial.ClearError", platform::kErrorGenFailure, true},
      {"Serial.ClearError", platform::kErrorIoDevice, true},      // POSIX: EIO
      {"Serial.ClearError", platform::kErrorFileNotFound, true},  // POSIX: ENXIO
      {"Serial.WaitForInput", platform::kErrorIoDevice, true},    // POSIX: POLLHUP
      {"Serial.WaitForInput", platform::kErrorDeviceNotConnected, true},
      {"Serial.ClearError", platform::kErrorInvalidHandle, false},
      {"Serial.WaitForInput", platform::kErrorOperationAborted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.code));
    serialFake.plannedFailureCode = c.code;
    for (const bool terminalMessage : {false, true}) {
      calls = FakeCalls{};
      com3.input = {0x02, 0x41};  // the start of a message, then the device goes
      com3.output.clear();
      calls.FailNamed(c.call, 1'000'000, c.call == std::string("Serial.ClearError") ? 2 : 0);
      const std::uint64_t start = systemFake.nowMs;
      unsigned char target[8] = {0xEE, 0xEE, 0xEE, 0xEE};
      const int result = terminalMessage ? exported::VBReadComm(window, 3, target)
                                         : exported::ReadComm(window, 3);
      EXPECT_EQ(result, -1);
      const std::uint64_t limit = terminalMessage ? 300 : 30'000;
      EXPECT_EQ(systemFake.nowMs - start, c.gone ? 0 : limit);
      EXPECT_EQ(target[0], 0xEE);
      EXPECT_TRUE(com3.output.empty());
    }
  }
}

// Whatever maximum the caller asks for, the read never asks the device for more than it
// says is waiting, and never reports more than it asked for.
TEST_F(BlockIoTest, ReadCommBlockNeverReadsMoreThanAsked) {
  com3.input.assign(2000, 0x41);
  std::vector<unsigned char> buffer(2000, 0xEE);
  const auto read = [&](std::size_t maximum) {
    return serial::ReadBlock(link, window, {buffer.data(), maximum}, 3);
  };
  EXPECT_EQ(read(0xFFFFFFFFu), 2000u);
  com3.input.assign(10, 0x42);
  EXPECT_EQ(read(SIZE_MAX), 10u) << "the largest maximum is not cut down to a small one";
  com3.input.assign(10, 0x43);
  buffer.assign(16, 0xEE);
  EXPECT_EQ(read(5), 5u);
  EXPECT_EQ(buffer[5], 0xEE);
  EXPECT_EQ(com3.input.size(), 5u);
}

}  // namespace
}  // namespace zepra::testing
