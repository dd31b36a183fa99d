// POSIX backend of the trace output: getenv, one O_APPEND write per line, the local time,
// the process and thread ids.
#include <fcntl.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

  bool AppendOnce(const char* path, const void* data, std::size_t count) override {
    const KeptErrno kept;
    const int fd = Uninterrupted([&] { return Calls().open(path, kTraceOpenFlags, 0644); });
    if (fd < 0) return false;
    const ssize_t written = Uninterrupted([&] { return Calls().write(fd, data, count); });
    Calls().close(fd);
    return written >= 0 && static_cast<std::size_t>(written) == count;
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
