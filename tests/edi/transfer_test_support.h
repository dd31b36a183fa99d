// What the file-transfer tests share: the caller's arguments and requests, a temporary
// settlement file, the fake platform with files, and reading the fields of a message.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "edi/settlement_link.h"
#include "edi/settlement_transfers.h"
#include "platform/platform.h"
#include "tests/support/fake_files.h"
#include "tests/support/fake_sockets.h"
#include "tests/support/fake_system.h"
#include "tests/support/loopback_peer.h"

namespace zepra::testing {

inline constexpr char kHeaderPrefix[] = "ZEPRA12345";   // the first 10 bytes are sent
inline constexpr char kTransferSpec[] = "E..20261222";  // kind E, bytes 3 to 10 "20261222"
inline constexpr int kResultArea = 600;

// The request of a transfer with the fake host: its address and port reach only the fakes.
inline edi::TransferRequest FakeHostRequest(const char* path) {
  return {"10.0.0.1", 9100, kHeaderPrefix, path, kTransferSpec};
}

// The request of a transfer with a loopback host on `port`; it points into `path`, which
// must outlive it.
inline edi::TransferRequest LoopbackRequest(int port, const std::string& path) {
  return {LoopbackPeer::kAddress, port, kHeaderPrefix, path.c_str(), kTransferSpec};
}

// Bytes `width` from `offset` of a message.
inline std::string Field(const std::string& message, int offset, int width) {
  return message.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width));
}

// A result buffer filled with '#', so that a test sees every byte written.
inline std::string ResultArea() { return std::string(kResultArea, '#'); }

// The text written to a ResultArea: everything before the first untouched '#'.
inline std::string WrittenText(const std::string& area) {
  return area.substr(0, area.find('#'));
}

inline long ProcessId() {
#if defined(_WIN32)
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

// Runs `call` on a thread of its own: false when it has not returned within 10 s. `unblock`
// then runs, again every 100 ms until the call has returned, before the thread is joined.
// A call still running after 50 of them aborts the program: its thread can be neither
// joined nor safely left behind.
inline bool ReturnsInTime(const std::function<void()>& call,
                          const std::function<void()>& unblock) {
  std::promise<void> done;
  std::future<void> returned = done.get_future();
  std::thread runner([&] {
    call();
    done.set_value();
  });
  const auto hasReturned = [&](std::chrono::milliseconds wait) {
    return returned.wait_for(wait) == std::future_status::ready;
  };
  const bool inTime = hasReturned(std::chrono::seconds(10));
  if (!inTime) {
    constexpr int kUnblockRounds = 50;
    bool unblocked = false;
    for (int round = 0; round < kUnblockRounds && !unblocked; ++round) {
      unblock();
      unblocked = hasReturned(std::chrono::milliseconds(100));
    }
    if (!unblocked) {
      std::fputs("the call did not return even after unblocking\n", stderr);
      std::abort();
    }
  }
  runner.join();
  return inTime;
}

// A settlement file of this test's own in the temporary directory, removed afterwards.
class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Suite, test and process in the name: tests of several suites and builds run at once.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) c = c == '/' ? '_' : c;  // parameterised names hold a slash
    path_ =
        ::testing::TempDir() + "zepra_edi_" + name + "_" + std::to_string(ProcessId()) + ".dat";
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }

  void WriteFile(const std::string& bytes) const {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  std::string ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool FileExists() const { return std::ifstream(path_, std::ios::binary).good(); }

  std::string path_;
};

// Paths that name no regular file: a directory and devices, and natively a FIFO that the
// object makes at `fifoPath` and removes when it goes.
class NonRegularFiles {
 public:
  explicit NonRegularFiles(const std::string& fifoPath) : fifo_(fifoPath) {
#if defined(_WIN32)
    paths = {::testing::TempDir(), "NUL"};
#else
    paths = {::testing::TempDir(), "/dev/zero", "/dev/null"};
    std::remove(fifo_.c_str());
    if (::mkfifo(fifo_.c_str(), 0600) == 0)
      paths.push_back(fifo_);
    else
      ADD_FAILURE() << "cannot make the FIFO " << fifo_;
#endif
  }
  ~NonRegularFiles() { std::remove(fifo_.c_str()); }
  NonRegularFiles(const NonRegularFiles&) = delete;
  NonRegularFiles& operator=(const NonRegularFiles&) = delete;

  // Opens both ends of the FIFO without waiting and closes them: an open that waits for
  // the other end returns.
  void Unblock() const {
#if !defined(_WIN32)
    for (const int flags : {O_RDONLY | O_NONBLOCK, O_WRONLY | O_NONBLOCK}) {
      const int end = ::open(fifo_.c_str(), flags);
      if (end >= 0) ::close(end);
    }
#endif
  }

  std::vector<std::string> paths;

 private:
  std::string fifo_;
};

// System, sockets and files faked on one call record and one clock, installed for the
// object's lifetime.
class FakeTransferPlatform {
 public:
  explicit FakeTransferPlatform(FakeCalls& calls)
      : system(calls),
        sockets(calls, &system),
        files(calls),
        scope_({.system = &system, .sockets = &sockets, .files = &files}) {}

  // The fakes and a host state of their own, handed in as a transfer's export hands its own.
  edi::SettlementLink Link() { return {{sockets, system, host}, files}; }

  // Every socket closed, the socket library stopped as often as started, every file closed.
  ::testing::AssertionResult AllReleased() const {
    if (files.openFiles() != 0) {
      return ::testing::AssertionFailure() << files.openFiles() << " file(s) left open";
    }
    return sockets.Balanced();
  }

  // What the library sent, as whole 1024-byte messages.
  std::vector<std::string> SentMessages() const {
    const std::string bytes = sockets.SentBytes();
    std::vector<std::string> messages;
    for (std::size_t at = 0; at + 1024 <= bytes.size(); at += 1024) {
      messages.push_back(bytes.substr(at, 1024));
    }
    return messages;
  }

  FakeSystem system;
  FakeSockets sockets;
  FakeFiles files;
  hostlink::HostState host;

 private:
  platform::ScopedPlatform scope_;
};

}  // namespace zepra::testing
