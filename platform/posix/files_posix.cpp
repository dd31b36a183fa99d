// POSIX backend: settlement files with open, fstat, pread, write, ftruncate, fsync and close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/error_map_posix.h"
#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_calls.h"

namespace zepra::platform::posix {
namespace {

thread_local ErrorCode lastFileError = kErrorSuccess;

// Keeps the errno of the call that just failed; passes its result on.
template <typename Result>
Result Failed(Result result) {
  lastFileError = SystemErrorFromErrno(errno);
  return result;
}

// Runs a file call again while a signal interrupts it. close is never run again: Linux
// has released the descriptor even when close reports EINTR.
template <typename Call>
auto Uninterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// O_NONBLOCK: a FIFO opens at once, without waiting for a writer or a reader, so that it
// can be refused; on a regular file it changes nothing. O_NOCTTY: a terminal named by
// mistake never becomes the process's controlling terminal.
constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

class PosixFileApi final : public FileApi {
 public:
  FileHandle OpenForReading(const char* path) override {
    return RegularFileOnly(Open(path, O_RDONLY | kOpenFlags, 0));
  }

  FileHandle OpenForAppending(const char* path) override {
    return RegularFileOnly(Open(path, O_WRONLY | O_APPEND | O_CREAT | kOpenFlags, 0644));
  }

  bool Size(FileHandle file, std::int64_t* size) override {
    struct stat status {};
    if (Uninterrupted([&] { return Calls().fstat(static_cast<int>(file), &status); }) != 0) {
      return Failed(false);
    }
    *size = static_cast<std::int64_t>(status.st_size);
    return true;
  }

  int ReadAt(FileHandle file, std::int64_t offset, void* buffer, int count) override {
    auto* bytes = static_cast<unsigned char*>(buffer);
    int done = 0;
    while (done < count) {
      const ssize_t got = Calls().pread(static_cast<int>(file), bytes + done,
                                        static_cast<size_t>(count - done), offset + done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Failed(-1);
      if (got == 0) break;
      done += static_cast<int>(got);
    }
    return done;
  }

  bool Append(FileHandle file, const void* data, int count) override {
    const auto* bytes = static_cast<const unsigned char*>(data);
    int done = 0;
    while (done < count) {
      const ssize_t put = Calls().write(static_cast<int>(file), bytes + done,
                                        static_cast<size_t>(count - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return Failed(false);
      if (put == 0) {
        lastFileError = kErrorDiskFull;  // nothing taken and no errno: no room left
        return false;
      }
      done += static_cast<int>(put);
    }
    return true;
  }

  bool Truncate(FileHandle file, std::int64_t size) override {
    if (Uninterrupted([&] {
          return Calls().ftruncate(static_cast<int>(file), static_cast<off_t>(size));
        }) == 0) {
      return true;
    }
    return Failed(false);
  }

  bool Flush(FileHandle file) override {
    if (Uninterrupted([&] { return Calls().fsync(static_cast<int>(file)); }) == 0) return true;
    return Failed(false);
  }

  void Close(FileHandle file) override { Calls().close(static_cast<int>(file)); }

  ErrorCode LastError() override { return lastFileError; }

 private:
  static int Open(const char* path, int flags, mode_t mode) {
    return Uninterrupted([&] { return Calls().open(path, flags, mode); });
  }

  // The descriptor as a handle when it is a regular file; otherwise closed, and kNoFile.
  static FileHandle RegularFileOnly(int descriptor) {
    if (descriptor < 0) return Failed(kNoFile);
    struct stat status {};
    if (Uninterrupted([&] { return Calls().fstat(descriptor, &status); }) != 0) {
      Failed(kNoFile);
      Calls().close(descriptor);
      return kNoFile;
    }
    if (!S_ISREG(status.st_mode)) {
      lastFileError = kErrorAccessDenied;
      Calls().close(descriptor);
      return kNoFile;
    }
    return static_cast<FileHandle>(descriptor);
  }
};

}  // namespace

FileApi& PosixFiles() {
  static PosixFileApi api;
  return api;
}

}  // namespace zepra::platform::posix
