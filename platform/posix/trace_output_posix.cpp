// POSIX backend of the trace output: getenv, one O_APPEND write per line, the local time,
// the process and thread ids, trouble on standard error.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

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
    const int fd = Uninterrupted([&] { return Calls().open(path, kTraceOpenFlags, 0644); });
    if (fd < 0) {
      failure = FileErrorFromErrno(errno);
      return false;
    }
    const ssize_t written = Uninterrupted([&] { return Calls().write(fd, data, count); });
    if (written < 0) failure = FileErrorFromErrno(errno);
    Calls().close(fd);
    if (written >= 0 && static_cast<std::size_t>(written) != count) failure = kErrorDiskFull;
    return written >= 0 && static_cast<std::size_t>(written) == count;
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

  WallClockTime LocalTime() override {
    const KeptErrno kept;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    WallClockTime time;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    time.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return time;
  }

  std::uint32_t ProcessId() override { return static_cast<std::uint32_t>(::getpid()); }
  // The kernel's thread id, as ps -L and /proc show it.
  std::uint32_t ThreadId() override { return static_cast<std::uint32_t>(::gettid()); }
};

}  // namespace

TraceOutputApi& PosixTraceOutput() {
  static PosixTraceOutputApi api;
  return api;
}

}  // namespace zepra::platform::posix
