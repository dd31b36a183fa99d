// Fake of the seam's file area: files held in memory by path, every call recorded and
// failable through FakeCalls, open handles counted so that a test sees every file closed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/file_api.h"
#include "tests/support/fake_calls.h"

namespace zepra::testing {

class FakeFiles final : public platform::FileApi {
 public:
  // The code LastError gives after a faulted or refused call.
  static constexpr platform::ErrorCode kFaultCode = platform::kErrorIoDevice;

  explicit FakeFiles(FakeCalls& calls) : calls_(calls) {}

  platform::FileHandle OpenForReading(const char* path) override;
  platform::FileHandle OpenForAppending(const char* path) override;
  bool Size(platform::FileHandle file, std::int64_t* size) override;
  int ReadAt(platform::FileHandle file, std::int64_t offset, void* buffer, int count) override;
  bool Append(platform::FileHandle file, const void* data, int count, int* written) override;
  bool Truncate(platform::FileHandle file, std::int64_t size) override;
  bool Flush(platform::FileHandle file) override;
  platform::FileLock TryLockAppends(platform::FileHandle file) override;
  void UnlockAppends(platform::FileHandle file, platform::FileLock lock) override;
  void Close(platform::FileHandle file) override;
  platform::ErrorCode LastError() override { return lastError_; }

  // The files by path: what has been written, and how much of it has been flushed.
  std::map<std::string, std::string> contents;
  std::map<std::string, std::size_t> flushedSize;
  // A file too large to hold in a test: its size is reported as this, and reads up to it
  // repeat its contents over and over.
  std::map<std::string, std::int64_t> reportedSize;
  // Another program cuts the file while it is read: once `afterReads` reads of it have been
  // made, its contents are cut to `size` bytes.
  struct Cut {
    int afterReads;
    std::size_t size;
  };
  std::map<std::string, Cut> cuts;
  // A failed Append still writes this many bytes first (a device that fills up).
  int bytesWrittenByFailedAppend = 0;
  // Another program appends these bytes while a failed Append writes (one that does not
  // take the append lock).
  std::string appendedByOtherOnFailure;
  // Paths whose append lock another holds, and the locks taken now.
  std::map<std::string, bool> lockedElsewhere;
  std::map<std::string, int> locksHeld;

  int openFiles() const { return static_cast<int>(open_.size()); }

 private:
  static constexpr platform::ErrorCode kMissingCode = platform::kErrorFileNotFound;
  // A failed call's result, with the code LastError then gives.
  template <typename Result>
  Result Refused(Result result, platform::ErrorCode code = kFaultCode) {
    lastError_ = code;
    return result;
  }

  FakeCalls& calls_;
  std::map<platform::FileHandle, std::string> open_;  // handle -> path
  platform::FileHandle nextHandle_ = 100;
  platform::ErrorCode lastError_ = 0;
};

}  // namespace zepra::testing
