// POSIX backend of the trace output: getenv, one O_APPEND write per line on a descriptor
// kept open, the local time, the process and thread ids, trouble on standard error.
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/error_map_posix.h"
#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/uninterrupted.h"

namespace zepra::platform::posix {
namespace {

// O_NONBLOCK: a FIFO without a reader is refused at once instead of holding the call, and
// a full pipe drops the line. O_NOCTTY: a terminal never becomes the controlling one.
constexpr int kTraceOpenFlags =
    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Puts errno back as the caller left it, whatever the calls in between did.
class KeptErrno {
 public:
  KeptErrno() : saved_(errno) {}
  ~KeptErrno() { errno = saved_; }
  KeptErrno(const KeptErrno&) = delete;
  KeptErrno& operator=(const KeptErrno&) = delete;

 private:
  int saved_;
};

// The ids of the calling thread, asked once per thread: getpid and gettid are system
// calls. A fork's child has the thread of the parent that forked, with its ids: the fork
// count, moved on in the child, makes that thread ask again.
std::atomic<unsigned> forks{0};
void CountFork() { forks.fetch_add(1, std::memory_order_relaxed); }

struct ThreadIds {
  unsigned forkCount = ~0u;  // the fork count they were asked at; ~0u: not yet
  std::uint32_t process = 0;
  std::uint32_t thread = 0;
};
thread_local ThreadIds threadIds;

const ThreadIds& IdsOfThisThread() {
  // Registered before any ids are kept, so no fork can come between. glibc drops the
  // handler when the library is unloaded.
  [[maybe_unused]] static const bool countingForks =
      ::pthread_atfork(nullptr, nullptr, CountFork) == 0;
  const unsigned forkCount = forks.load(std::memory_order_relaxed);
  if (threadIds.forkCount != forkCount) {
    threadIds = {forkCount, static_cast<std::uint32_t>(::getpid()),
                 static_cast<std::uint32_t>(::gettid())};
  }
  return threadIds;
}

class PosixTraceOutputApi final : public TraceOutputApi {
 public:
  bool ReadEnvironment(const char* name, char* buffer, std::size_t size) override {
    const KeptErrno kept;
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') return false;
    const std::size_t length = std::strlen(value);
    if (length >= size) return false;
    std::memcpy(buffer, value, length + 1);
    return true;
  }

  bool AppendOnce(const char* path, const void* data, std::size_t count,
                  ErrorCode& failure) override {
    const KeptErrno kept;
    if (fd_ >= 0 && (std::strcmp(path, path_) != 0 || (check_ && !StillNamedBy(path)))) {
      CloseFile();
    }
    check_ = false;
    const bool keptFromBefore = fd_ >= 0;
    if (!keptFromBefore && !Open(path, failure)) return false;
    const ssize_t written = Write(data, count, failure);
    if (written < 0 && keptFromBefore) {  // nothing written: once more on a new descriptor
      CloseFile();
      return Open(path, failure) && Write(data, count, failure) == static_cast<ssize_t>(count);
    }
    return written == static_cast<ssize_t>(count);
  }

  void CheckFileAtNextAppend() override { check_ = true; }

  void CloseFile() override {
    if (fd_ < 0) return;
    const KeptErrno kept;
    InstalledPosixCalls().close(fd_);
    fd_ = -1;
  }

  void ReportTrouble(const char* text) override {
    const KeptErrno kept;
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(STDERR_FILENO, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
        (address.ss_family == AF_INET || address.ss_family == AF_INET6)) {
      return;
    }
    std::fputs(text, stderr);
  }

  // The local time of a second is worked out once per thread (localtime_r reads the time
  // zone's rules each time): the lines of one second differ in their milliseconds only.
  WallClockTime LocalTime() override {
    const KeptErrno kept;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    thread_local time_t secondKept = -1;
    thread_local WallClockTime timeKept;
    if (now.tv_sec != secondKept) {
      tm local{};
      localtime_r(&now.tv_sec, &local);
      timeKept.year = local.tm_year + 1900;
      timeKept.month = local.tm_mon + 1;
      timeKept.day = local.tm_mday;
      timeKept.hour = local.tm_hour;
      timeKept.minute = local.tm_min;
      timeKept.second = local.tm_sec;
      secondKept = now.tv_sec;
    }
    WallClockTime time = timeKept;
    time.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return time;
  }

  std::uint32_t ProcessId() override { return IdsOfThisThread().process; }
  // The kernel's thread id, as ps -L and /proc show it.
  std::uint32_t ThreadId() override { return IdsOfThisThread().thread; }

 private:
  bool Open(const char* path, ErrorCode& failure) {
    const std::size_t length = std::strlen(path);
    struct stat status {};
    if (length >= sizeof path_) {  // longer than any path the system takes
      failure = FileErrorFromErrno(ENAMETOOLONG);
      return false;
    }
    fd_ =
        Uninterrupted([&] { return InstalledPosixCalls().open(path, kTraceOpenFlags, 0644); });
    if (fd_ < 0) {
      failure = FileErrorFromErrno(errno);
      return false;
    }
    if (InstalledPosixCalls().fstat(fd_, &status) == 0) {
      device_ = status.st_dev;
      inode_ = status.st_ino;
    } else {
      device_ = 0;
      inode_ = 0;  // no identity to compare: the first check opens the path again
    }
    std::memcpy(path_, path, length + 1);
    return true;
  }

  // One write of the bytes: the count written, -1 when the call failed. A short write
  // (a full disk) keeps the descriptor; a failed one closes it.
  ssize_t Write(const void* data, std::size_t count, ErrorCode& failure) {
    const ssize_t written =
        Uninterrupted([&] { return InstalledPosixCalls().write(fd_, data, count); });
    if (written < 0) {
      failure = FileErrorFromErrno(errno);
      CloseFile();
    } else if (static_cast<std::size_t>(written) != count) {
      failure = kErrorDiskFull;
    }
    return written;
  }

  // Whether `path` still names the file open on fd_ (it may have been moved away by a
  // rotation, removed or replaced).
  bool StillNamedBy(const char* path) const {
    struct stat status {};
    return inode_ != 0 && ::stat(path, &status) == 0 && status.st_dev == device_ &&
           status.st_ino == inode_;
  }

  int fd_ = -1;
  char path_[4096] = {};  // the path fd_ was opened for (PATH_MAX on Linux)
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool check_ = false;
};

constinit PosixTraceOutputApi api;  // not a function's static: no guard to take

}  // namespace

TraceOutputApi& PosixTraceOutput() { return api; }

}  // namespace zepra::platform::posix
