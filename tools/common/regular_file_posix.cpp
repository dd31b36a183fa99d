// Reading an input file on POSIX: open(2) with O_NONBLOCK, fstat, read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/common/regular_file.h"

namespace zepra::tools {

bool ReadRegularFileUpTo(const std::string& path, std::size_t limit, const std::string& what,
                         std::string& text, std::string& error) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read " + what + " " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error = "cannot read " + what + " " + path + ": not a regular file";
    return false;
  }
  text.assign(limit, '\0');
  std::size_t got = 0;
  int readError = 0;
  while (got < text.size()) {
    const ssize_t read = ::read(fd, text.data() + got, text.size() - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) readError = errno;
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  ::close(fd);
  text.resize(got);
  if (readError != 0) {
    error = "cannot read " + what + " " + path + ": " + std::strerror(readError);
    return false;
  }
  return true;
}

}  // namespace zepra::tools
