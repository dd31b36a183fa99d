// The real POSIX serial backend faulted from below, on a pseudo-terminal: every system
// call of the serial exports failed in turn with EINTR, EAGAIN and EIO, the wait of a
// pending read, a poll that a signal interrupts or that finds no open descriptor, and a
// device that takes writes in short pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_calls.h"
#include "serial/block_io.h"
#include "serial/port_connection.h"
#include "serial/port_table.h"
#include "serial/terminal_messages.h"
#include "tests/support/posix_faults.h"
#include "tests/support/pty_terminal.h"

namespace zepra::testing {
namespace {

using Bytes = std::vector<unsigned char>;
using platform::posix::PosixCalls;
using platform::posix::RealCalls;

constexpr int kPort = 3;
constexpr int kWaitMs = 2000;

// The real clock, the message boxes and pauses recorded. Pauses are cut to 1 ms: the
// 100 ms before a write is not what these tests look at.
class RecordingSystem final : public platform::SystemApi {
 public:
  void Sleep(std::uint32_t milliseconds) override {
    sleeps.push_back(milliseconds);
    real_.Sleep(std::min<std::uint32_t>(milliseconds, 1));
  }
  std::uint64_t NowMs() override { return real_.NowMs(); }
  int ShowMessageBox(platform::WindowHandle, const char* text, const char* caption,
                     std::uint32_t) override {
    boxes.push_back(std::string(caption) + ": " + text);
    return 1;
  }
  void DebugText(const char* text) override { debugTexts.emplace_back(text); }

  std::vector<std::string> TakeBoxes() { return std::exchange(boxes, {}); }

  std::vector<std::uint32_t> sleeps;
  std::vector<std::string> boxes;
  std::vector<std::string> debugTexts;

 private:
  platform::SystemApi& real_ = *platform::DefaultPlatform().system;
};

// ---- The sweep ----------------------------------------------------------------------

enum Export { kOpen, kWrite, kVbWrite, kBlockRead, kVbRead, kClose, kExports };
const char* const kExportNames[kExports] = {"OpenConnection",   "WriteCommBlock",
                                            "VBWriteCommBlock", "ReadCommBlock",
                                            "VBReadComm",       "CloseConnection"};

const std::vector<std::string> kFaultedCalls = {"open", "ioctl", "read",  "write",
                                                "poll", "flock", "isatty", "close"};

const Bytes kBlock = {0x02, 0x41, 0x42, 0x03};
const Bytes kMessage = {0x02, 0x31, 0x32, 0x03};
const Bytes kFrame = {0x02, 0x31, 0x32, 0x03, 0x31 ^ 0x32 ^ 0x03};
// Two bytes for the block read, then a 0xFF (lost, and a wait for input that finds the
// rest already there) and the terminal's message: 가 and A in Johab.
const Bytes kFromTerminal = {0x58, 0x59, 0xFF, 0x02, 0x88, 0x61, 0x41, 0x03};
const Bytes kConverted = {0x02, 0xB0, 0xA1, 0x41, 0x03};

struct ExportRun {
  int results[kExports] = {};
  std::vector<std::string> boxes[kExports];
  std::size_t callsAfter[kExports] = {};  // the reference run's call count after each export
  Bytes blockRead, messageRead, terminalGot;
  bool slotEmpty = false;
};

// The serial exports in a row on a fresh pseudo-terminal.
ExportRun Exercise(const std::function<std::size_t()>& callsSoFar) {
  ExportRun run;
  PtyTerminal terminal(kPort);
  RecordingSystem system;
  const platform::ScopedPlatform installed({.system = &system});
  const auto done = [&](Export which, int result) {
    run.results[which] = result;
    run.boxes[which] = system.TakeBoxes();
    run.callsAfter[which] = callsSoFar();
  };
  done(kOpen, serial::OpenConnection(nullptr, kPort, 9600, 8, "N", "1"));
  done(kWrite, serial::WriteCommBlock(nullptr, kBlock.data(), 4, kPort));
  done(kVbWrite, serial::VBWriteCommBlock(nullptr, kMessage.data(), 4, kPort));
  EXPECT_TRUE(terminal.Send(kFromTerminal));
  EXPECT_TRUE(terminal.WaitDelivered(kFromTerminal.size(), kWaitMs));
  unsigned char block[8] = {};
  done(kBlockRead, serial::ReadCommBlock(nullptr, block, 2, kPort));
  run.blockRead.assign(block, block + std::max(run.results[kBlockRead], 0));
  unsigned char target[16] = {};
  done(kVbRead, serial::VBReadComm(nullptr, kPort, target));
  run.messageRead.assign(target, target + std::max(run.results[kVbRead], 0));
  run.terminalGot = terminal.ReceiveAll(20);  // before the close purges it
  done(kClose, serial::CloseConnection(nullptr, kPort));
  run.slotEmpty = serial::Ports().Handle(kPort) == platform::kNoDevice;
  return run;
}

struct Fault {
  Export during = kExports;  // kExports: no call was faulted
  std::string call;
};

// Where the number-th faulted call of the reference run was made.
Fault Locate(const std::vector<std::string>& calls, const ExportRun& reference, int number) {
  int counted = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (std::find(kFaultedCalls.begin(), kFaultedCalls.end(), calls[i]) == kFaultedCalls.end() ||
        ++counted != number) {
      continue;
    }
    int during = kOpen;
    while (during < kClose && reference.callsAfter[during] <= i) ++during;
    return {static_cast<Export>(during), calls[i]};
  }
  return {};
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// What each export may end with when `fault` failed with `error`: a retry covers EINTR
// everywhere; else the faulted export may fail with its documented value, and what it
// left behind shows in the ones after it.
void CheckRun(const ExportRun& run, const Fault& fault, int error) {
  const bool openFailed = run.results[kOpen] == 0;
  const bool blockLeft = !openFailed && run.results[kBlockRead] == 0;
  for (int which = kOpen; which < kExports; ++which) {
    SCOPED_TRACE(kExportNames[which]);
    std::vector<int> allowed;
    if (which != kOpen && openFailed) {
      allowed = {which == kVbRead ? -1 : which == kClose ? 1 : 0};  // as a port never opened
    } else {
      const int success[kExports] = {1, 1, 1, 2, blockLeft ? 7 : 5, 1};
      allowed = {success[which]};
      // VBReadComm's polls and waits retry what fails, and a close checks nothing.
      const bool mayFail = which != kVbRead && which != kClose;
      if (which == fault.during && error != EINTR && mayFail) allowed.push_back(0);
    }
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), run.results[which]), allowed.end())
        << "result " << run.results[which];
    if (which == kOpen && !run.boxes[kOpen].empty()) {
      EXPECT_EQ(run.boxes[kOpen], std::vector<std::string>{"Port Open Error in DLL: COM3"});
      EXPECT_EQ(run.results[kOpen], 0);
    } else if (which != kOpen) {
      EXPECT_TRUE(run.boxes[which].empty()) << run.boxes[which].front();
    }
  }
  // The device itself refused to open: the box; and no box without a fault in the open.
  const bool faultedOpen = fault.during == kOpen && error != EINTR;
  if (faultedOpen && (fault.call == "open" || fault.call == "isatty" || fault.call == "flock")) {
    EXPECT_FALSE(run.boxes[kOpen].empty());
  }
  if (!run.boxes[kOpen].empty()) {
    EXPECT_TRUE(faultedOpen);
  }
  if (openFailed) {
    EXPECT_TRUE(run.terminalGot.empty());
    return;
  }
  if (run.results[kBlockRead] == 2) {
    EXPECT_EQ(run.blockRead, (Bytes{0x58, 0x59}));
  }
  EXPECT_EQ(run.messageRead, blockLeft ? Joined({{0x58, 0x59}, kConverted}) : kConverted);
  const Bytes written = Joined({run.results[kWrite] == 1 ? kBlock : Bytes{},
                                run.results[kVbWrite] == 1 ? kFrame : Bytes{}});
  const bool ackMayBeLost = fault.during == kVbRead && fault.call == "write" && error == EIO;
  if (!(ackMayBeLost && run.terminalGot == written)) {
    EXPECT_EQ(run.terminalGot, Joined({written, {0x06}}));
  }
}

TEST(SerialPosixFaults, EveryExportEndsRightWhateverSystemCallFails) {
  ExportRun reference;
  std::vector<std::string> referenceCalls;
  {
    PosixFaults counting;
    reference = Exercise([&] { return counting.Calls().size(); });
    referenceCalls = counting.Calls();
  }
  const Fault none;
  CheckRun(reference, none, 0);
  ASSERT_EQ(reference.results[kVbRead], 5);
  ASSERT_NE(std::find(referenceCalls.begin(), referenceCalls.end(), "poll"), referenceCalls.end())
      << "the run waits for input once";
  const auto faultable = std::count_if(referenceCalls.begin(), referenceCalls.end(), [](auto& c) {
    return std::find(kFaultedCalls.begin(), kFaultedCalls.end(), c) != kFaultedCalls.end();
  });

  const int runs = SweepPosixFaults(kFaultedCalls, {EINTR, EAGAIN, EIO}, [&](int error, int number) {
    const int descriptors = OpenDescriptorCount();
    const ExportRun run = Exercise([] { return std::size_t{0}; });
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "a descriptor was left open";
    EXPECT_TRUE(run.slotEmpty);
    const Fault fault = Locate(referenceCalls, reference, number);
    SCOPED_TRACE(std::string("during ") +
                 (fault.during < kExports ? kExportNames[fault.during] : "no export") + ", " +
                 fault.call);
    CheckRun(run, fault, error);
  });
  EXPECT_GE(runs, 3 * faultable);
}

// ---- Scripted calls -----------------------------------------------------------------

// The library's read, write and poll follow this script, then are the real calls.
struct CallScript {
  int readsWouldBlock = 0;  // reads answered EAGAIN first
  std::vector<int> writes;  // per write: > 0 takes at most that many bytes, 0 is EAGAIN
  int pollError = 0;        // the first poll fails with this errno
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
    ASSERT_EQ(serial::OpenConnection(nullptr, kPort, 9600, 8, "N", "1"), 1);
  }
  void TearDown() override { serial::CloseConnection(nullptr, kPort); }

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
  EXPECT_EQ(serial::ReadCommBlock(nullptr, buffer, 8, kPort), 3);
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
      EXPECT_EQ(serial::WriteCommBlock(nullptr, data.data(), 3, kPort), c.result);
      EXPECT_EQ(terminal.ReceiveAll(20), c.result == 1 && c.boxes.empty() ? data : Bytes{});
    } else {
      Deliver(data);
      script.readsWouldBlock = 1;
      unsigned char buffer[8] = {};
      EXPECT_EQ(serial::ReadCommBlock(nullptr, buffer, 8, kPort), c.result);
      if (c.result == 0) {
        EXPECT_EQ(serial::ReadCommBlock(nullptr, buffer, 8, kPort), 3) << "the bytes stay";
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
  EXPECT_EQ(serial::VBReadComm(nullptr, kPort, target), 4);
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
  const Bytes frame = {0x02, 0x31, 0x32, 0x33, 0x34, 0x35, 0x03, 0x31 ^ 0x32 ^ 0x33 ^ 0x34 ^ 0x35 ^ 0x03};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script = CallScript{};
    script.writes = c.writes;
    const platform::posix::ScopedPosixCalls scripted(Scripted());
    EXPECT_EQ(serial::VBWriteCommBlock(nullptr, message.data(), 7, kPort), 1);
    EXPECT_EQ(terminal.Receive(frame.size(), kWaitMs), frame);
    EXPECT_EQ(script.writeCalls, c.writeCalls);
    EXPECT_TRUE(system.TakeBoxes().empty());
  }
}

}  // namespace
}  // namespace zepra::testing
