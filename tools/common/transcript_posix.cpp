// The transcripts' calls on POSIX: open(2) with O_NONBLOCK, localtime_r.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/common/transcript_system.h"

namespace zepra::tools {

void LocalAndUtcTime(std::time_t seconds, std::tm& local, std::tm& utc) {
  localtime_r(&seconds, &local);
  gmtime_r(&seconds, &utc);
}

std::FILE* OpenOutputWithoutWaiting(const std::string& path, bool replace, std::string& why) {
  const int fd = ::open(
      path.c_str(),
      O_WRONLY | (replace ? O_TRUNC : O_APPEND) | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
      0644);
  if (fd < 0) {
    why = errno == ENXIO ? std::string("a FIFO with no reader") : std::strerror(errno);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, replace ? "wb" : "ab");
  if (file == nullptr) {
    why = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

}  // namespace zepra::tools
