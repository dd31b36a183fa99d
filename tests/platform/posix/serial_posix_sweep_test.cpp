// The real POSIX serial backend faulted from below, on a pseudo-terminal: every system
// call of the serial exports failed in turn with EINTR, EAGAIN and EIO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

constexpr int kPort = 3;
constexpr int kWaitMs = 2000;

enum Export { kOpen, kWrite, kVbWrite, kBlockRead, kVbRead, kClose, kExports };
const char* const kExportNames[kExports] = {"OpenConnection",   "WriteCommBlock",
                                            "VBWriteCommBlock", "ReadCommBlock",
                                            "VBReadComm",       "CloseConnection"};

const std::vector<std::string> kFaultedCalls = {"open", "ioctl", "read",   "write",
                                                "poll", "flock", "isatty", "close"};

const Bytes kBlock = {0x02, 0x41, 0x42, 0x03};
const Bytes kMessage = {0x02, 0x31, 0x32, 0x03};
const Bytes kFrame = {0x02, 0x31, 0x32, 0x03, 0x31 ^ 0x32 ^ 0x03};
// Two bytes for the block read, then a 0xFF (lost) and the start of the terminal's
// message; the rest of it (가 and A in Johab) comes once VBReadComm has begun to wait.
const Bytes kFromTerminal = {0x58, 0x59, 0xFF, 0x02, 0x88};
const Bytes kMessageRest = {0x61, 0x41, 0x03};
// Well inside VBReadComm's 0.3 s, and long enough that the reader waits for input.
constexpr auto kRestAfter = std::chrono::milliseconds(30);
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
  done(kOpen, exported::OpenConnection(nullptr, kPort, 9600, 8, "N", "1"));
  done(kWrite, exported::WriteCommBlock(nullptr, kBlock.data(), 4, kPort));
  done(kVbWrite, exported::VBWriteCommBlock(nullptr, kMessage.data(), 4, kPort));
  EXPECT_TRUE(terminal.Send(kFromTerminal));
  EXPECT_TRUE(terminal.WaitDelivered(kFromTerminal.size(), kWaitMs));
  unsigned char block[8] = {};
  done(kBlockRead, exported::ReadCommBlock(nullptr, block, 2, kPort));
  run.blockRead.assign(block, block + std::max(run.results[kBlockRead], 0));
  unsigned char target[16] = {};
  std::thread rest([&] {
    std::this_thread::sleep_for(kRestAfter);
    EXPECT_TRUE(terminal.Send(kMessageRest));
  });
  done(kVbRead, exported::VBReadComm(nullptr, kPort, target));
  rest.join();
  run.messageRead.assign(target, target + std::max(run.results[kVbRead], 0));
  run.terminalGot = terminal.ReceiveAll(20);  // before the close purges it
  done(kClose, exported::CloseConnection(nullptr, kPort));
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
    if (std::find(kFaultedCalls.begin(), kFaultedCalls.end(), calls[i]) ==
            kFaultedCalls.end() ||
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
  // A status query or a wait failing with EIO says that the line has hung up: VBReadComm
  // gives up at once, nothing read, nothing acknowledged.
  const bool lineHungUp = fault.during == kVbRead && error == EIO &&
                          (fault.call == "ioctl" || fault.call == "poll");
  for (int which = kOpen; which < kExports; ++which) {
    SCOPED_TRACE(kExportNames[which]);
    std::vector<int> allowed;
    if (which != kOpen && openFailed) {
      allowed = {which == kVbRead ? -1 : which == kClose ? 1 : 0};  // as a port never opened
    } else if (which == kVbRead && lineHungUp) {
      allowed = {-1};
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
  if (faultedOpen &&
      (fault.call == "open" || fault.call == "isatty" || fault.call == "flock")) {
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
  if (lineHungUp) {
    EXPECT_TRUE(run.messageRead.empty());
  } else {
    EXPECT_EQ(run.messageRead, blockLeft ? Joined({{0x58, 0x59}, kConverted}) : kConverted);
  }
  const Bytes written = Joined({run.results[kWrite] == 1 ? kBlock : Bytes{},
                                run.results[kVbWrite] == 1 ? kFrame : Bytes{}});
  const bool ackMayBeLost = fault.during == kVbRead && fault.call == "write" && error == EIO;
  if (lineHungUp) {
    EXPECT_EQ(run.terminalGot, written);
  } else if (!(ackMayBeLost && run.terminalGot == written)) {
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
  ASSERT_NE(std::find(referenceCalls.begin(), referenceCalls.end(), "poll"),
            referenceCalls.end())
      << "the run waits for input once";
  const auto faultable =
      std::count_if(referenceCalls.begin(), referenceCalls.end(), [](auto& c) {
        return std::find(kFaultedCalls.begin(), kFaultedCalls.end(), c) != kFaultedCalls.end();
      });

  const int runs =
      SweepPosixFaults(kFaultedCalls, {EINTR, EAGAIN, EIO}, [&](int error, int number) {
        const ExportRun run = Exercise([] { return std::size_t{0}; });
        EXPECT_TRUE(run.slotEmpty);
        const Fault fault = Locate(referenceCalls, reference, number);
        SCOPED_TRACE(std::string("during ") +
                     (fault.during < kExports ? kExportNames[fault.during] : "no export") +
                     ", " + fault.call);
        CheckRun(run, fault, error);
      });
  EXPECT_GE(runs, 3 * faultable);
}

}  // namespace
}  // namespace zepra::testing
