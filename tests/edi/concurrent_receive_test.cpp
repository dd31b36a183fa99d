// Two processes receive into one settlement file, and one's block write fails while the
// other goes on: the failed append takes back only its own bytes, never the other's
// acknowledged records. The failing write is the real file backend's with a fault put in
// front of it (part of the block goes in, then the disk is full), the other process the
// shared library as an application runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/settlement_data.h"
#include "tests/support/settlement_host.h"
#include "zepra.h"

#if defined(_WIN32)
#include <windows.h>

#include <future>

#include "tests/tools/windows_process.h"
#else
#include "tests/support/spawned_program.h"
#endif

namespace zepra::testing {
namespace {

constexpr int kOtherRecords = 60;
constexpr auto kProgramLimit = std::chrono::milliseconds(60000);
// How long the failing write waits for the other process to append, before it fails.
constexpr auto kOtherAppendWait = std::chrono::milliseconds(1500);

// The other process: settlement_receiver PORT PATH, started now, waited for by Finish().
class OtherReceiver {
 public:
  void Start(int port, const std::string& path) {
#if defined(_WIN32)
    run_ = std::async(std::launch::async, [port, path] {
      const auto limitMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(kProgramLimit).count();
      return tools::testing::RunBesideTest(
          "settlement_receiver.exe", {std::to_string(port), path}, static_cast<int>(limitMs));
    });
#else
    pid_ = SpawnProgram(ZEPRA_SETTLEMENT_RECEIVER, {std::to_string(port), path});
#endif
    started_ = true;
  }
  // The exit status, -1 when it did not start or was stopped at the limit.
  int Finish() {
    if (!started_) return -1;
    started_ = false;
#if defined(_WIN32)
    const tools::testing::ProgramRun run = run_.get();
    return run.status;
#else
    return FinishProgram(pid_, kProgramLimit);
#endif
  }
  ~OtherReceiver() { Finish(); }

 private:
  bool started_ = false;
#if defined(_WIN32)
  std::future<tools::testing::ProgramRun> run_;
#else
  pid_t pid_ = -1;
#endif
};

// The real file backend, but the second append writes 100 bytes, starts the other process
// and gives it time to append its records, then fails as a full disk does.
class SecondAppendFails final : public platform::FileApi {
 public:
  SecondAppendFails(OtherReceiver& other, int otherPort, std::string path)
      : real_(platform::Files()),
        other_(other),
        otherPort_(otherPort),
        path_(std::move(path)) {}

  platform::FileHandle OpenForReading(const char* path) override {
    return real_.OpenForReading(path);
  }
  platform::FileHandle OpenForAppending(const char* path) override {
    return real_.OpenForAppending(path);
  }
  bool Size(platform::FileHandle file, std::int64_t* size) override {
    return real_.Size(file, size);
  }
  int ReadAt(platform::FileHandle file, std::int64_t offset, void* buffer, int count) override {
    return real_.ReadAt(file, offset, buffer, count);
  }
  bool Append(platform::FileHandle file, const void* data, int count, int* written) override {
    if (++appends_ != 2) return real_.Append(file, data, count, written);
    if (!real_.Append(file, data, 100, written)) return false;
    std::int64_t sizeWithPart = 0;
    static_cast<void>(real_.Size(file, &sizeWithPart));
    other_.Start(otherPort_, path_);
    // Long enough for the other process to take its 60 records, unless a lock holds it.
    const auto until = std::chrono::steady_clock::now() + kOtherAppendWait;
    std::int64_t size = sizeWithPart;
    while (std::chrono::steady_clock::now() < until &&
           size < sizeWithPart + kOtherRecords * 152) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      static_cast<void>(real_.Size(file, &size));
    }
    diskFull_ = true;
    return false;
  }
  bool Truncate(platform::FileHandle file, std::int64_t size) override {
    return real_.Truncate(file, size);
  }
  platform::FileLock TryLockAppends(platform::FileHandle file) override {
    return real_.TryLockAppends(file);
  }
  void UnlockAppends(platform::FileHandle file, platform::FileLock lock) override {
    real_.UnlockAppends(file, lock);
  }
  bool Flush(platform::FileHandle file) override { return real_.Flush(file); }
  void Close(platform::FileHandle file) override { real_.Close(file); }
  platform::ErrorCode LastError() override {
    return diskFull_ ? platform::kErrorDiskFull : real_.LastError();
  }

 private:
  platform::FileApi& real_;
  OtherReceiver& other_;
  int otherPort_;
  std::string path_;
  int appends_ = 0;
  bool diskFull_ = false;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ConcurrentReceives, AFailedWriteTakesBackNoOtherWritersRecords) {
  const std::string path =
      ::testing::TempDir() + "zepra_concurrent_receive_" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".dat";
  std::remove(path.c_str());
  // The other process's host serves 60 records in ten blocks.
  LoopbackPeer otherHost(settlement::ServesFile(settlement::BlocksOfFile(kOtherRecords)));
  // This process's host serves two blocks; the second cannot be written.
  LoopbackPeer ownHost({peer::Expect(settlement::kMessageSize),
                        peer::Send(settlement::DataBlock("06", BlockText(100, 6))),
                        peer::Expect(settlement::kMessageSize),
                        peer::Send(settlement::DataBlock("06", BlockText(106, 6))),
                        peer::ExpectClosed()});
  OtherReceiver other;
  std::string result(600, '\0');
  int received = -1;
  {
    SecondAppendFails files(other, otherHost.port(), path);
    platform::ScopedPlatform faulted({.files = &files});
    received = EDIRecvDataProcess(LoopbackPeer::kAddress, ownHost.port(), "ZEPRA12345",
                                  path.c_str(), "E  SETTLE01", result.data());
  }
  EXPECT_EQ(received, 0);
  EXPECT_STREQ(result.c_str(), "File Write Error");
  EXPECT_EQ(other.Finish(), 0) << "the other receive failed";
  EXPECT_TRUE(ownHost.Finish());
  EXPECT_TRUE(otherHost.Finish());
  // The first block, then the other's 60 records whole; nothing of the failed block.
  const std::string file = ReadWhole(path);
  EXPECT_TRUE(file == SettlementFile(6, 100) + SettlementFile(kOtherRecords))
      << "the file holds " << file.size() << " bytes, " << file.size() / 152
      << " lines: expected the 6 lines of the first block and the other's " << kOtherRecords;
  std::remove(path.c_str());
}

}  // namespace
}  // namespace zepra::testing
