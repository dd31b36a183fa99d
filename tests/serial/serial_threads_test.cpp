// Serial calls from several threads through the fake: a read and a write on one port at
// once, other ports unhindered, a second read or write on a port held back, and a close
// that waits for what is in progress and ends a reader waiting for input. The fake holds
// an operation in its wait until the test lets it go, and notes any call that overlapped
// what it must not (a second read or write on a device, a close beside one).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "serial/block_io.h"
#include "serial/terminal_messages.h"
#include "tests/serial/serial_fixture.h"

namespace zepra::testing {
namespace {

using Kind = FakeOperation::Kind;
using Bytes = std::vector<unsigned char>;

constexpr char kCom4[] = "\\\\.\\COM4";
constexpr auto kBounded = std::chrono::seconds(5);
// Time given to a call that must be held back to show that it is not.
constexpr auto kChanceToCollide = std::chrono::milliseconds(50);

// The system area for calls from several threads: a fake clock that sleeps move on, and
// a count of message boxes.
class ConcurrentSystem final : public platform::SystemApi {
 public:
  void Sleep(std::uint32_t milliseconds) override { nowMs += milliseconds; }
  std::uint64_t NowMs() override { return nowMs; }
  int ShowMessageBox(platform::WindowHandle, const char*, const char*, std::uint32_t) override {
    ++messageBoxes;
    return 1;
  }
  void DebugText(const char*) override {}

  std::atomic<std::uint64_t> nowMs{1'000'000};
  std::atomic<int> messageBoxes{0};
};

class SerialThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(exported::OpenConnection(nullptr, 3, 9600, 8, "N", "1"), 1);
    ASSERT_EQ(exported::OpenConnection(nullptr, 4, 9600, 8, "N", "1"), 1);
  }

  void TearDown() override {
    serialFake.ReleaseHeld(kCom3);
    serialFake.ReleaseHeld(kCom4);
    for (auto& running : started_) running.wait();
    exported::CloseConnection(nullptr, 3);
    exported::CloseConnection(nullptr, 4);
  }

  // Runs `call` on a thread of its own.
  std::shared_future<int> Start(std::function<int()> call) {
    started_.push_back(std::async(std::launch::async, std::move(call)).share());
    return started_.back();
  }

  static bool Ended(const std::shared_future<int>& call, std::chrono::milliseconds within) {
    return call.wait_for(within) == std::future_status::ready;
  }

  bool HeldOn(FakeDevice& device, int count) {
    return serialFake.WaitUntil([&] { return device.heldNow == count; }, 5000);
  }

  FakeCalls calls;
  ConcurrentSystem system;
  FakeSerial serialFake{calls,
                        {[this] { return system.nowMs.load(); },
                         [this](std::uint32_t ms) { system.nowMs += ms; }}};
  platform::ScopedPlatform installed{{.system = &system, .serial = &serialFake}};
  FakeDevice& com3 = serialFake.AddDevice(kCom3);
  FakeDevice& com4 = serialFake.AddDevice(kCom4);

 private:
  std::vector<std::shared_future<int>> started_;
};

TEST_F(SerialThreadsTest, AReadInProgressHoldsBackOnlyTheSecondReadOfItsPort) {
  com3.input = {0x41, 0x42, 0x43};
  com3.reads = {{Kind::kPending, 0, 0, 1, 0, true}};
  com4.input = {0x44};
  unsigned char first[4], second[4], other[4];
  const unsigned char byte = 0x5A;
  const auto firstRead = Start([&] { return exported::ReadCommBlock(nullptr, first, 4, 3); });
  ASSERT_TRUE(HeldOn(com3, 1));

  // Beside it: a write on the same port, and a read and a write on another.
  const auto write3 = Start([&] { return exported::WriteCommBlock(nullptr, &byte, 1, 3); });
  const auto read4 = Start([&] { return exported::ReadCommBlock(nullptr, other, 4, 4); });
  const auto write4 = Start([&] { return exported::WriteCommBlock(nullptr, &byte, 1, 4); });
  ASSERT_TRUE(Ended(write3, kBounded) && Ended(read4, kBounded) && Ended(write4, kBounded));
  EXPECT_EQ(write3.get(), 1);
  EXPECT_EQ(read4.get(), 1);
  EXPECT_EQ(write4.get(), 1);

  const auto secondRead = Start([&] { return exported::ReadCommBlock(nullptr, second, 4, 3); });
  EXPECT_FALSE(Ended(secondRead, kChanceToCollide)) << "the second read waits for the first";
  serialFake.ReleaseHeld(kCom3);
  ASSERT_TRUE(Ended(firstRead, kBounded) && Ended(secondRead, kBounded));
  EXPECT_EQ(firstRead.get(), 1);
  EXPECT_EQ(first[0], 0x41);
  EXPECT_EQ(secondRead.get(), 2);
  EXPECT_EQ(Bytes(second, second + 2), (Bytes{0x42, 0x43}));
  EXPECT_EQ(other[0], 0x44);
  EXPECT_EQ(com3.output, Bytes{0x5A});
  EXPECT_TRUE(com3.collisions.empty()) << com3.collisions.front();
}

TEST_F(SerialThreadsTest, ASecondWriteWaitsForTheFirstAndTheAckOfAReadWaitsLikeOne) {
  com3.writes = {{Kind::kPending, 0, 0, 0xFFFFFFFF, 0, true}};
  com3.input = {0x02, 0x41, 0x03};
  const unsigned char data[] = {0x31, 0x32};
  const auto firstWrite = Start([&] { return exported::WriteCommBlock(nullptr, data, 2, 3); });
  ASSERT_TRUE(HeldOn(com3, 1));
  const auto secondWrite =
      Start([&] { return exported::WriteCommBlock(nullptr, data + 1, 1, 3); });
  unsigned char target[4] = {};
  const auto reader = Start([&] { return exported::VBReadComm(nullptr, 3, target); });
  // The message is read while the write is held; only its ACK waits.
  ASSERT_TRUE(serialFake.WaitUntil([&] { return com3.input.empty(); }, 5000));
  EXPECT_FALSE(Ended(secondWrite, kChanceToCollide));
  EXPECT_FALSE(Ended(reader, std::chrono::milliseconds(0)));
  serialFake.ReleaseHeld(kCom3);
  ASSERT_TRUE(Ended(firstWrite, kBounded) && Ended(secondWrite, kBounded) &&
              Ended(reader, kBounded));
  EXPECT_EQ(firstWrite.get(), 1);
  EXPECT_EQ(secondWrite.get(), 1);
  EXPECT_EQ(reader.get(), 3);
  ASSERT_EQ(com3.output.size(), 4u);
  EXPECT_EQ(Bytes(com3.output.begin(), com3.output.begin() + 2), (Bytes{0x31, 0x32}))
      << "the held write is first on the wire, whole";
  EXPECT_TRUE(com3.collisions.empty()) << com3.collisions.front();
}

TEST_F(SerialThreadsTest, CloseWaitsForTheWriteInProgressAndRefusesNewReads) {
  com3.writes = {{Kind::kPending, 0, 0, 0xFFFFFFFF, 0, true}};
  const unsigned char data[] = {0x31, 0x32, 0x33};
  const auto write = Start([&] { return exported::WriteCommBlock(nullptr, data, 3, 3); });
  ASSERT_TRUE(HeldOn(com3, 1));
  const auto close = Start([&] { return exported::CloseConnection(nullptr, 3); });
  // The close has cleared the event mask and now waits for the write.
  ASSERT_TRUE(serialFake.WaitUntil(
      [&] { return com3.eventMasks.size() == 2 && com3.eventMasks.back() == 0; }, 5000));
  EXPECT_FALSE(Ended(close, kChanceToCollide));
  unsigned char buffer[4] = {};
  EXPECT_EQ(exported::ReadCommBlock(nullptr, buffer, 4, 3), 0) << "the port is closing";
  serialFake.ReleaseHeld(kCom3);
  ASSERT_TRUE(Ended(write, kBounded) && Ended(close, kBounded));
  EXPECT_EQ(write.get(), 1);
  EXPECT_EQ(close.get(), 1);
  EXPECT_EQ(com3.output, (Bytes{0x31, 0x32, 0x33}));
  EXPECT_TRUE(com3.collisions.empty()) << com3.collisions.front();
  EXPECT_EQ(serial::Ports().Handle(3), platform::kNoDevice);
  const auto names = calls.Names();
  EXPECT_LT(CallNumberOf(names, "Serial.WaitWrite", 0), CallNumberOf(names, "Serial.Close", 0));
}

TEST_F(SerialThreadsTest, CloseEndsAReaderWaitingForInput) {
  com3.holdIdleWaits = true;
  const auto reader = Start([] { return exported::ReadComm(nullptr, 3); });
  ASSERT_TRUE(HeldOn(com3, 1));
  const auto close = Start([] { return exported::CloseConnection(nullptr, 3); });
  ASSERT_TRUE(Ended(close, kBounded) && Ended(reader, kBounded));
  EXPECT_EQ(close.get(), 1);
  EXPECT_EQ(reader.get(), -1);
  EXPECT_EQ(calls.Count("Serial.WaitForInput"), 1) << "the reader gave up, it did not wait on";
  EXPECT_TRUE(com3.collisions.empty()) << com3.collisions.front();
}

}  // namespace
}  // namespace zepra::testing
