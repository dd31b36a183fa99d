// The real POSIX serial backend with scripted system calls, on a pseudo-terminal: the
// wait of a pending read, a poll that a signal interrupts or that finds no open
// descriptor, and a device that takes writes in short pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_calls.h"
#include "serial/block_io.h"
#include "serial/port_connection.h"
#include "serial/port_table.h"
#include "serial/terminal_messages.h"
#include "tests/serial/recording_system.h"
#include "tests/serial/serial_exports.h"
#include "tests/support/posix_faults.h"
#include "tests/support/pty_terminal.h"

namespace zepra::testing {
namespace {

using Bytes = std::vector<unsigned char>;
using platform::posix::PosixCalls;
using platform::posix::RealCalls;

constexpr int kPort = 3;
constexpr int kWaitMs = 2000;

// The library's read, write and poll follow this script, then are the real calls.
struct CallScript {
  int readsWouldBlock = 0;   // reads answered EAGAIN first
  std::vector<int> writes;   // per write: > 0 takes at most that many bytes, 0 is EAGAIN
  int pollError = 0;         // the first poll fails with this errno
  bool pollNotOpen = false;  // the first poll reports POLLNVAL
  PtyTerminal* sendAtPoll = nullptr;  // the terminal sends `sent` when the first poll comes
  Bytes sent;
  int writeCalls = 0;
};

CallScript script;

ssize_t ScriptedRead(int fd, void* buffer, size_t count) {
  if (script.readsWouldBlock > 0) {
    --script.readsWouldBlock;
    errno = EAGAIN;
    return -1;
  }
  return RealCalls().read(fd, buffer, count);
}

ssize_t ScriptedWrite(int fd, const void* data, size_t count) {
  const auto call = static_cast<std::size_t>(script.writeCalls++);
  if (call < script.writes.size()) {
    if (script.writes[call] == 0) {
      errno = EAGAIN;
      return -1;
    }
    count = std::min(count, static_cast<size_t>(script.writes[call]));
  }
  return RealCalls().write(fd, data, count);
}

int ScriptedPoll(pollfd* fds, nfds_t count, int timeoutMs) {
  if (script.sendAtPoll != nullptr) {
    script.sendAtPoll->Send(script.sent);
    script.sendAtPoll = nullptr;
  }
  if (script.pollNotOpen) {
    script.pollNotOpen = false;
    fds[0].revents = POLLNVAL;
    return 1;
  }
  if (script.pollError != 0) {
    errno = std::exchange(script.pollError, 0);
    return -1;
  }
  return RealCalls().poll(fds, count, timeoutMs);
}

class ScriptedPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = CallScript{};
    ASSERT_TRUE(terminal.ok());
    ASSERT_EQ(exported::OpenConnection(nullptr, kPort, 9600, 8, "N", "1"), 1);
  }
  void TearDown() override { exported::CloseConnection(nullptr, kPort); }

  void Deliver(const Bytes& bytes) {
    ASSERT_TRUE(terminal.Send(bytes));
    ASSERT_TRUE(terminal.WaitDelivered(bytes.size(), kWaitMs));
  }

  static PosixCalls Scripted() {
    PosixCalls calls = RealCalls();
    calls.read = ScriptedRead;
    calls.write = ScriptedWrite;
    calls.poll = ScriptedPoll;
    return calls;
  }

  PtyTerminal terminal{kPort};
  RecordingSystem system;
  platform::ScopedPlatform installed{{.system = &system}};
};

TEST_F(ScriptedPtyTest, APendingReadWaitsForTheDevice) {
  Deliver({0x41, 0x42, 0x43});
  PosixFaults faults;
  faults.FailNth({"read"}, 1, EAGAIN);
  unsigned char buffer[8] = {};
  EXPECT_EQ(exported::ReadCommBlock(nullptr, buffer, 8, kPort), 3);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x41, 0x42, 0x43}));
  EXPECT_EQ(system.debugTexts, std::vector<std::string>{"\n\rIO Pending"});
  const auto calls = faults.Calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"read", "poll", "read"}));
}

// A poll in the wait of a pending read or write: a signal makes it poll again, a
// descriptor that is not open ends the operation as a failed wait ("<CE-6>").
TEST_F(ScriptedPtyTest, APollInAPendingOperation) {
  struct Case {
    const char* what;
    bool write;
    int pollError;
    bool pollNotOpen;
    int result;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"read, interrupted", false, EINTR, false, 3, {}},
      {"read, not open", false, 0, true, 0, {"<CE-6>: <CE-6>"}},
      {"write, interrupted", true, EINTR, false, 1, {}},
      {"write, not open", true, 0, true, 1, {"<CE-6>: <CE-6>"}},
  };
  const Bytes data = {0x41, 0x42, 0x43};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script = CallScript{};
    script.pollError = c.pollError;
    script.pollNotOpen = c.pollNotOpen;
    const platform::posix::ScopedPosixCalls scripted(Scripted());
    if (c.write) {
      script.writes = {0};
      EXPECT_EQ(exported::WriteCommBlock(nullptr, data.data(), 3, kPort), c.result);
      EXPECT_EQ(terminal.ReceiveAll(20), c.result == 1 && c.boxes.empty() ? data : Bytes{});
    } else {
      Deliver(data);
      script.readsWouldBlock = 1;
      unsigned char buffer[8] = {};
      EXPECT_EQ(exported::ReadCommBlock(nullptr, buffer, 8, kPort), c.result);
      if (c.result == 0) {
        EXPECT_EQ(exported::ReadCommBlock(nullptr, buffer, 8, kPort), 3) << "the bytes stay";
      }
    }
    EXPECT_EQ(system.TakeBoxes(), c.boxes);
  }
}

// The wait for input is a poll: a signal makes it poll again for the time left, and a
// descriptor that is not open ends it as a failure.
TEST_F(ScriptedPtyTest, APollInTheWaitForInput) {
  struct Case {
    const char* what;
    int pollError;
    bool pollNotOpen;
    bool terminalSends;
    bool ready;
    platform::ErrorCode error;
  };
  const Case cases[] = {
      {"interrupted, then input", EINTR, false, true, true, 0},
      {"interrupted, then nothing", EINTR, false, false, false, platform::kErrorSuccess},
      {"not open", 0, true, true, false, platform::kErrorInvalidHandle},
  };
  platform::SerialApi& serial = platform::Serial();
  const platform::DeviceHandle device = serial::Ports().Handle(kPort);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script = CallScript{};
    script.pollError = c.pollError;
    script.pollNotOpen = c.pollNotOpen;
    script.sendAtPoll = c.terminalSends ? &terminal : nullptr;
    script.sent = {0x41};
    const platform::posix::ScopedPosixCalls scripted(Scripted());
    EXPECT_EQ(serial.WaitForInput(device, c.ready ? kWaitMs : 50), c.ready);
    if (!c.ready) {
      EXPECT_EQ(serial.LastError(), c.error);
    }
    serial.Purge(device, platform::kPurgeRxClear);
  }
  // And the reader: a signal in its wait does not cost it the message.
  script = CallScript{};
  script.pollError = EINTR;
  script.sendAtPoll = &terminal;
  script.sent = {0x02, 0x88, 0x61, 0x03};
  const platform::posix::ScopedPosixCalls scripted(Scripted());
  unsigned char target[8] = {};
  EXPECT_EQ(exported::VBReadComm(nullptr, kPort, target), 4);
  EXPECT_EQ(Bytes(target, target + 4), (Bytes{0x02, 0xB0, 0xA1, 0x03}));
  EXPECT_EQ(terminal.Receive(1, kWaitMs), Bytes{0x06});
}

// A device that takes a write in short pieces, or none for a while, still gets the whole
// frame, in order, and the write reports success.
TEST_F(ScriptedPtyTest, ShortWritesAreContinuedToTheWholeFrame) {
  struct Case {
    const char* what;
    std::vector<int> writes;
    int writeCalls;
  };
  const Case cases[] = {
      {"two bytes at a time", {2, 2, 2, 2}, 4},
      {"a byte at a time", {1, 1, 1, 1, 1, 1, 1, 1}, 8},
      {"part, then a wait for the rest", {3, 0}, 3},
  };
  const Bytes message = {0x02, 0x31, 0x32, 0x33, 0x34, 0x35, 0x03};
  const Bytes frame = {0x02, 0x31, 0x32, 0x33,
                       0x34, 0x35, 0x03, 0x31 ^ 0x32 ^ 0x33 ^ 0x34 ^ 0x35 ^ 0x03};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script = CallScript{};
    script.writes = c.writes;
    const platform::posix::ScopedPosixCalls scripted(Scripted());
    EXPECT_EQ(exported::VBWriteCommBlock(nullptr, message.data(), 7, kPort), 1);
    EXPECT_EQ(terminal.Receive(frame.size(), kWaitMs), frame);
    EXPECT_EQ(script.writeCalls, c.writeCalls);
    EXPECT_TRUE(system.TakeBoxes().empty());
  }
}

}  // namespace
}  // namespace zepra::testing
