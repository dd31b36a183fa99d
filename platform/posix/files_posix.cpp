// POSIX backend: settlement files with open, pread, write, fsync and close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_calls.h"

namespace zepra::platform::posix {
namespace {

class PosixFileApi final : public FileApi {
 public:
  // A directory opens for reading here but not on Windows: refused alike, so that no
  // size of a directory is ever announced as a record count.
  FileHandle OpenForReading(const char* path) override {
    const int descriptor = Calls().open(path, O_RDONLY | O_CLOEXEC, 0);
    struct stat status {};
    if (descriptor >= 0 && (Calls().fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode))) {
      Calls().close(descriptor);
      return kNoFile;
    }
    return Opened(descriptor);
  }

  FileHandle OpenForAppending(const char* path) override {
    return Opened(Calls().open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  }

  bool Size(FileHandle file, std::int64_t* size) override {
    struct stat status {};
    if (Calls().fstat(static_cast<int>(file), &status) != 0) return false;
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
      if (got < 0) return -1;
      if (got == 0) break;
      done += static_cast<int>(got);
    }
    return done;
  }

  bool Append(FileHandle file, const void* data, int count) override {
    const auto* bytes = static_cast<const unsigned char*>(data);
    int done = 0;
    while (done < count) {
      const ssize_t put =
          Calls().write(static_cast<int>(file), bytes + done, static_cast<size_t>(count - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += static_cast<int>(put);
    }
    return true;
  }

  bool Flush(FileHandle file) override { return Calls().fsync(static_cast<int>(file)) == 0; }

  void Close(FileHandle file) override { Calls().close(static_cast<int>(file)); }

 private:
  static FileHandle Opened(int descriptor) {
    return descriptor < 0 ? kNoFile : static_cast<FileHandle>(descriptor);
  }
};

}  // namespace

FileApi& PosixFiles() {
  static PosixFileApi api;
  return api;
}

}  // namespace zepra::platform::posix
