// The real POSIX backend from several threads on two pseudo-terminals: readers and
// writers on both ports at once keep every message whole, and a close ends a ReadComm
// that waits on another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_calls.h"
#include "serial/block_io.h"
#include "serial/port_connection.h"
#include "serial/port_table.h"
#include "serial/terminal_messages.h"
#include "tests/serial/serial_exports.h"
#include "tests/support/pty_terminal.h"

namespace zepra::testing {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kMessagesPerPort = 4;
constexpr int kWaitMs = 10'000;

Bytes Message(const std::string& text) {
  Bytes bytes;
  bytes.push_back(0x02);
  for (const char c : text) bytes.push_back(static_cast<unsigned char>(c));
  bytes.push_back(0x03);
  return bytes;
}

// What the terminal received: the ACKs counted, the frames (LRC dropped) in order.
struct Received {
  int acks = 0;
  std::vector<Bytes> frames;
};

Received Parse(const Bytes& stream) {
  Received received;
  for (std::size_t i = 0; i < stream.size();) {
    if (stream[i] == 0x06) {
      ++received.acks;
      ++i;
      continue;
    }
    const auto end =
        std::find(stream.begin() + static_cast<std::ptrdiff_t>(i), stream.end(), 0x03);
    if (end == stream.end()) break;
    const auto last = static_cast<std::size_t>(end - stream.begin());
    received.frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(i), end + 1);
    i = last + 2;  // behind the LRC
  }
  return received;
}

class PtyThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(port3.ok() && port4.ok());
    ASSERT_EQ(exported::OpenConnection(nullptr, 3, 9600, 8, "N", "1"), 1);
    ASSERT_EQ(exported::OpenConnection(nullptr, 4, 9600, 8, "N", "1"), 1);
  }
  void TearDown() override {
    exported::CloseConnection(nullptr, 3);
    exported::CloseConnection(nullptr, 4);
  }

  PtyTerminal port3{3};
  PtyTerminal port4{4};
};

// Per port two readers and two writers at once: each message read is one the terminal
// sent, whole, each is read once and acknowledged once, and every frame written arrives
// whole, none cut into by another frame or an ACK.
TEST_F(PtyThreadsTest, ReadersAndWritersOnTwoPortsKeepEveryMessageWhole) {
  struct PortRun {
    int port;
    PtyTerminal* terminal;
    std::vector<Bytes> sent, written;
    std::vector<Bytes> read[2];
    Bytes stream;
  };
  PortRun runs[] = {{3, &port3, {}, {}, {}, {}}, {4, &port4, {}, {}, {}, {}}};
  for (PortRun& run : runs) {
    for (int n = 0; n < kMessagesPerPort; ++n) {
      run.sent.push_back(Message("T" + std::to_string(run.port) + "-" + std::to_string(n)));
      run.written.push_back(Message("L" + std::to_string(run.port) + "-" + std::to_string(n)));
    }
    Bytes all;
    for (const Bytes& message : run.sent) all.insert(all.end(), message.begin(), message.end());
    ASSERT_TRUE(run.terminal->Send(all));
  }

  std::vector<std::thread> threads;
  for (PortRun& run : runs) {
    for (int reader = 0; reader < 2; ++reader) {
      threads.emplace_back([&run, reader] {
        for (;;) {
          unsigned char target[64] = {};
          const int count = exported::VBReadComm(nullptr, run.port, target);
          if (count < 0) return;
          run.read[reader].emplace_back(target, target + count);
        }
      });
    }
    for (int writer = 0; writer < 2; ++writer) {
      threads.emplace_back([&run, writer] {
        for (int n = writer; n < kMessagesPerPort; n += 2) {
          const Bytes& frame = run.written[static_cast<std::size_t>(n)];
          exported::VBWriteCommBlock(nullptr, frame.data(), static_cast<int>(frame.size()),
                                     run.port);
        }
      });
    }
    threads.emplace_back([&run] {
      std::size_t expected = kMessagesPerPort;  // the ACKs
      for (const Bytes& frame : run.written) expected += frame.size() + 1;
      run.stream = run.terminal->Receive(expected, kWaitMs);
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (PortRun& run : runs) {
    SCOPED_TRACE(run.port);
    std::vector<Bytes> read = run.read[0];
    read.insert(read.end(), run.read[1].begin(), run.read[1].end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, run.sent);
    const Received received = Parse(run.stream);
    EXPECT_EQ(received.acks, kMessagesPerPort);
    std::vector<Bytes> frames = received.frames;
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames, run.written);
  }
}

// The reader thread's polls, and the library's close of the device, as they happen.
thread_local bool onReaderThread = false;
std::atomic<int> readerPolls{0};
std::atomic<bool> deviceClosed{false};
std::atomic<int> readerPollsEndedAfterClose{0};

int WatchedPoll(pollfd* fds, nfds_t count, int timeoutMs) {
  if (onReaderThread) ++readerPolls;
  const int result = platform::posix::RealCalls().poll(fds, count, timeoutMs);
  if (onReaderThread && deviceClosed) ++readerPollsEndedAfterClose;
  return result;
}

int WatchedClose(int fd) {
  deviceClosed = true;
  return platform::posix::RealCalls().close(fd);
}

// The reader is in its wait (inside poll) when the close comes: the close ends the
// reader's wait, and closes the device only once the reader has stopped using it.
TEST_F(PtyThreadsTest, CloseEndsAReadCommWaitingOnAnotherThread) {
  platform::posix::PosixCalls watched = platform::posix::RealCalls();
  watched.poll = WatchedPoll;
  watched.close = WatchedClose;
  const platform::posix::ScopedPosixCalls installed(watched);
  int result = 0;
  std::thread reader([&] {
    onReaderThread = true;
    result = exported::ReadComm(nullptr, 3);
  });
  for (int waited = 0; readerPolls == 0 && waited < kWaitMs; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(readerPolls, 0);
  EXPECT_EQ(exported::CloseConnection(nullptr, 3), 1);
  reader.join();
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(deviceClosed);
  EXPECT_EQ(readerPollsEndedAfterClose, 0) << "the device was closed under the reader";
  EXPECT_EQ(serial::Ports().Handle(3), platform::kNoDevice);
}

}  // namespace
}  // namespace zepra::testing
