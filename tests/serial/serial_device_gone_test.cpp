// A card reader pulled out, on the real POSIX backend: a pseudo-terminal whose terminal
// side closes during the call, and, through the POSIX call table, a device whose status
// query fails with EIO or ENXIO or whose poll reports POLLHUP or POLLERR. The readers end at
// once with -1, the result of their idle limit, without polling the dead device; every
// later call fails at once; CloseConnection frees the port; OpenConnection works on the
// device once it is back. A merely quiet port still waits to its idle limit.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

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
namespace posix = platform::posix;

constexpr int kPort = 3;
constexpr int kWaitMs = 2000;
// System calls on the dead device that one reader may make before it knows: a status
// query, a wait, the status query after it. A reader polling it would make thousands.
constexpr int kCallsOfOneFailure = 4;
// A quiet port waits in slices of 50 ms: VBReadComm's 0.3 s make at least six waits.
constexpr int kWaitsOfAQuietReader = 6;

int OpenPort() { return exported::OpenConnection(nullptr, kPort, 9600, 8, "N", "1"); }

int ReadComm() { return exported::ReadComm(nullptr, kPort); }

int VBReadComm() {
  unsigned char target[1024] = {};
  return exported::VBReadComm(nullptr, kPort, target);
}

// The calls made on `fd` from the time of the object's creation, through the table.
class DeviceCalls {
 public:
  explicit DeviceCalls(int fd) {
    countedFd = fd;
    counted = 0;
    table_.emplace(Counting());
  }
  int count() const { return counted; }

  // The table that counts the calls on the device, with `ioctl` and `poll` as given.
  static inline posix::PosixCalls below = posix::RealCalls();
  static inline int countedFd = -1;
  static inline std::atomic<int> counted = 0;

 private:
  static posix::PosixCalls Counting() {
    posix::PosixCalls calls = below;
    calls.ioctl = [](int fd, unsigned long request, void* argument) {
      if (fd == countedFd) ++counted;
      return below.ioctl(fd, request, argument);
    };
    calls.poll = [](pollfd* fds, nfds_t count, int timeoutMs) {
      if (count > 0 && fds[0].fd == countedFd) ++counted;
      return below.poll(fds, count, timeoutMs);
    };
    calls.read = [](int fd, void* buffer, size_t count) {
      if (fd == countedFd) ++counted;
      return below.read(fd, buffer, count);
    };
    return calls;
  }

  std::optional<posix::ScopedPosixCalls> table_;
};

class PtyReaderPulledOut : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(terminal->ok());
    ASSERT_EQ(OpenPort(), 1);
  }
  void TearDown() override { exported::CloseConnection(nullptr, kPort); }

  int Device() const { return static_cast<int>(serial::Ports().Handle(kPort)); }

  // Runs `reader` while the terminal side closes under it, as a reader pulled out while the
  // call waits: the reader's result, and the calls it made on the device from then on.
  int PullOutDuring(int (*reader)(), int* callsAfter) {
    DeviceCalls calls(Device());  // installed before the reader's thread calls through it
    int result = 0;
    std::thread call([&] { result = reader(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // it waits by now
    const int before = calls.count();
    terminal->HangUp();
    call.join();
    *callsAfter = calls.count() - before;
    return result;
  }

  // After the device has gone: every call fails at once, the close frees the port, and a
  // new device under the same number opens and takes a message.
  void ExpectEverythingAfterTheRemoval() {
    const int descriptors = OpenDescriptorCount();
    {
      DeviceCalls calls(Device());
      EXPECT_EQ(ReadComm(), -1);
      EXPECT_EQ(VBReadComm(), -1);
      unsigned char block[8];
      EXPECT_EQ(exported::ReadCommBlock(nullptr, block, 8, kPort), 0);
      const unsigned char byte = 0x41;
      EXPECT_EQ(exported::WriteCommBlock(nullptr, &byte, 1, kPort), 0);
      EXPECT_EQ(exported::VBWriteCommBlock(nullptr, &byte, 1, kPort), 0);
      EXPECT_LE(calls.count(), 5 * kCallsOfOneFailure);
    }
    EXPECT_EQ(exported::CloseConnection(nullptr, kPort), 1);
    EXPECT_EQ(serial::Ports().Handle(kPort), platform::kNoDevice);
    EXPECT_EQ(OpenDescriptorCount(), descriptors - 1) << "the port's descriptor given back";
    EXPECT_EQ(OpenPort(), 0);
    EXPECT_EQ(system.TakeBoxes(), std::vector<std::string>{"Port Open Error in DLL: COM3"});

    terminal.reset();
    terminal.emplace(kPort);  // plugged in again: a new device as COM3
    ASSERT_TRUE(terminal->ok());
    ASSERT_EQ(OpenPort(), 1);
    ASSERT_TRUE(terminal->Send({0x02, 0x88, 0x61, 0x41, 0x03}));
    ASSERT_TRUE(terminal->WaitDelivered(5, kWaitMs));
    EXPECT_EQ(VBReadComm(), 5);
    EXPECT_EQ(terminal->Receive(1, kWaitMs), Bytes{0x06});
  }

  std::optional<PtyTerminal> terminal{std::in_place, kPort};
  RecordingSystem system;
  platform::ScopedPlatform installed{{.system = &system}};
};

TEST_F(PtyReaderPulledOut, ReadCommEndsAtOnce) {
  int callsAfter = 0;
  EXPECT_EQ(PullOutDuring(ReadComm, &callsAfter), -1);
  EXPECT_LE(callsAfter, kCallsOfOneFailure);
  ExpectEverythingAfterTheRemoval();
}

TEST_F(PtyReaderPulledOut, VBReadCommEndsAtOnceWithoutAnAck) {
  int callsAfter = 0;
  EXPECT_EQ(PullOutDuring(VBReadComm, &callsAfter), -1);
  EXPECT_LE(callsAfter, kCallsOfOneFailure);
  ExpectEverythingAfterTheRemoval();
}

TEST_F(PtyReaderPulledOut, TheBlockCallsFailAtOnce) {
  terminal->HangUp();
  ExpectEverythingAfterTheRemoval();
}

// The same through the call table, on a live pseudo-terminal: the device is taken for gone
// by what its calls report.
struct GoneBy {
  const char* what;
  int fionreadErrno;  // FIONREAD fails with it (0: works)
  short pollEvents;   // poll reports these on the device (0: polls for real)
};

const GoneBy kGoneBy[] = {
    {"FIONREAD fails with EIO", EIO, 0},
    {"FIONREAD fails with ENXIO", ENXIO, 0},
    {"poll reports POLLHUP", 0, POLLHUP},
    {"poll reports POLLERR", 0, POLLERR},
};

int fionreadErrno = 0;
short pollEvents = 0;

posix::PosixCalls Gone() {
  posix::PosixCalls calls = posix::RealCalls();
  calls.ioctl = [](int fd, unsigned long request, void* argument) {
    if (fd == DeviceCalls::countedFd && request == FIONREAD && fionreadErrno != 0) {
      errno = fionreadErrno;
      return -1;
    }
    return posix::RealCalls().ioctl(fd, request, argument);
  };
  calls.poll = [](pollfd* fds, nfds_t count, int timeoutMs) {
    if (count == 1 && fds[0].fd == DeviceCalls::countedFd && pollEvents != 0) {
      fds[0].revents = pollEvents;
      return 1;
    }
    return posix::RealCalls().poll(fds, count, timeoutMs);
  };
  return calls;
}

TEST_F(PtyReaderPulledOut, ThroughTheCallTableTheReadersEndAtOnce) {
  for (const GoneBy& c : kGoneBy) {
    SCOPED_TRACE(c.what);
    fionreadErrno = c.fionreadErrno;
    pollEvents = c.pollEvents;
    DeviceCalls::below = Gone();
    for (int (*reader)() : {ReadComm, VBReadComm}) {
      DeviceCalls calls(Device());
      EXPECT_EQ(reader(), -1);
      EXPECT_LE(calls.count(), kCallsOfOneFailure);
    }
  }
  DeviceCalls::below = posix::RealCalls();
  // A quiet port is no device gone: VBReadComm waits to its idle limit, in slices.
  DeviceCalls calls(Device());
  EXPECT_EQ(VBReadComm(), -1);
  EXPECT_GE(calls.count(), kWaitsOfAQuietReader);
}

}  // namespace
}  // namespace zepra::testing
