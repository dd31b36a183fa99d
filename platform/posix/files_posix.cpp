// POSIX backend: settlement files with open, fstat, pread, write, ftruncate, fsync, flock and
// close.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/move_all.h"
#include "platform/posix/error_map_posix.h"
#include "platform/posix/last_error.h"
#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/uninterrupted.h"

namespace zepra::platform::posix {
namespace {

using FileError = LastErrorOf<struct FileCalls>;

// O_NONBLOCK: a FIFO opens at once, without waiting for a writer or a reader, so that it
// can be refused; on a regular file it changes nothing. O_NOCTTY: a terminal named by
// mistake never becomes the process's controlling terminal.
constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

int FileDescriptor(FileHandle file) { return static_cast<int>(file); }

// The descriptor as a handle when it is a regular file; otherwise closed, and kNoFile.
FileHandle RegularFileOnly(int descriptor) {
  if (descriptor < 0) return FileError::Fail(FileErrorFromErrno(errno), kNoFile);
  struct stat status {};
  ErrorCode refusal = kErrorSuccess;
  if (Uninterrupted([&] { return InstalledPosixCalls().fstat(descriptor, &status); }) != 0) {
    refusal = FileErrorFromErrno(errno);
  } else if (!S_ISREG(status.st_mode)) {
    refusal = kErrorAccessDenied;
  }
  if (refusal == kErrorSuccess) return static_cast<FileHandle>(descriptor);
  InstalledPosixCalls().close(descriptor);
  return FileError::Fail(refusal, kNoFile);
}

FileHandle OpenRegular(const char* path, int flags, mode_t mode) {
  return RegularFileOnly(
      Uninterrupted([&] { return InstalledPosixCalls().open(path, flags, mode); }));
}

class PosixFileApi final : public FileApi {
 public:
  FileHandle OpenForReading(const char* path) override {
    return OpenRegular(path, O_RDONLY | kOpenFlags, 0);
  }

  FileHandle OpenForAppending(const char* path) override {
    return OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT | kOpenFlags, 0644);
  }

  bool Size(FileHandle file, std::int64_t* size) override {
    struct stat status {};
    if (Uninterrupted(
            [&] { return InstalledPosixCalls().fstat(FileDescriptor(file), &status); }) != 0) {
      return FileError::Fail(FileErrorFromErrno(errno), false);
    }
    *size = static_cast<std::int64_t>(status.st_size);
    return true;
  }

  int ReadAt(FileHandle file, std::int64_t offset, void* buffer, int count) override {
    const std::span bytes(static_cast<unsigned char*>(buffer),
                          static_cast<std::size_t>(std::max(count, 0)));
    const std::int64_t done = MoveAll(bytes, [&](std::span<unsigned char> rest) {
      const std::int64_t at = offset + static_cast<std::int64_t>(bytes.size() - rest.size());
      return Uninterrupted([&] {
        return InstalledPosixCalls().pread(FileDescriptor(file), rest.data(), rest.size(), at);
      });
    });
    if (done < 0) return FileError::Fail(FileErrorFromErrno(errno), -1);
    return static_cast<int>(done);
  }

  bool Append(FileHandle file, const void* data, int count, int* written) override {
    const std::span bytes(static_cast<const unsigned char*>(data),
                          static_cast<std::size_t>(std::max(count, 0)));
    *written = 0;
    const std::int64_t done = MoveAll(bytes, [&](std::span<const unsigned char> rest) {
      const auto put = Uninterrupted([&] {
        return InstalledPosixCalls().write(FileDescriptor(file), rest.data(), rest.size());
      });
      if (put > 0) *written += static_cast<int>(put);
      return put;
    });
    if (done < 0) return FileError::Fail(FileErrorFromErrno(errno), false);
    // A write that took nothing and gave no errno: no room left.
    if (static_cast<std::size_t>(done) < bytes.size())
      return FileError::Fail(kErrorDiskFull, false);
    return true;
  }

  bool Truncate(FileHandle file, std::int64_t size) override {
    if (Uninterrupted([&] {
          return InstalledPosixCalls().ftruncate(FileDescriptor(file),
                                                 static_cast<off_t>(size));
        }) == 0) {
      return true;
    }
    return FileError::Fail(FileErrorFromErrno(errno), false);
  }

  // flock locks the open file description: another open of the same file, in this process
  // or another, is locked out of the lock, and no one out of the data.
  FileLock TryLockAppends(FileHandle file) override {
    if (Uninterrupted([&] {
          return InstalledPosixCalls().flock(FileDescriptor(file), LOCK_EX | LOCK_NB);
        }) == 0) {
      return static_cast<FileLock>(file);
    }
    const ErrorCode code =
        errno == EWOULDBLOCK ? kErrorLockViolation : FileErrorFromErrno(errno);
    return FileError::Fail(code, kNoFileLock);
  }

  void UnlockAppends(FileHandle file, FileLock) override {
    Uninterrupted([&] { return InstalledPosixCalls().flock(FileDescriptor(file), LOCK_UN); });
  }

  bool Flush(FileHandle file) override {
    if (Uninterrupted([&] { return InstalledPosixCalls().fsync(FileDescriptor(file)); }) == 0)
      return true;
    return FileError::Fail(FileErrorFromErrno(errno), false);
  }

  void Close(FileHandle file) override { InstalledPosixCalls().close(FileDescriptor(file)); }

  ErrorCode LastError() override { return FileError::Code(); }
};

}  // namespace

FileApi& PosixFiles() {
  static PosixFileApi api;
  return api;
}

}  // namespace zepra::platform::posix
