// Reading a tool's input file whole: a regular file of a bounded size.
#include "tools/common/input_file.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <filesystem>
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zepra::tools {
namespace {

std::string TooLarge(const std::string& what, const std::string& path, std::size_t mostBytes) {
  return "cannot read " + what + " " + path + ": larger than " +
         std::to_string(mostBytes >> 10) + " KiB";
}

}  // namespace

bool ReadInputFile(const std::string& path, std::size_t mostBytes, const std::string& what,
                   std::string& text, std::string& error) {
  const std::string notRegular = "cannot read " + what + " " + path + ": not a regular file";
#if defined(_WIN32)
  std::error_code status;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), status)) {
    error = status ? "cannot read " + what + " " + path : notRegular;
    return false;
  }
  std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
  if (!file) {
    error = "cannot read " + what + " " + path;
    return false;
  }
  text.assign(mostBytes + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
#else
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read " + what + " " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error = notRegular;
    return false;
  }
  // Read to one byte past the limit: a file that grows while it is read is still caught.
  text.assign(mostBytes + 1, '\0');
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
#endif
  if (text.size() > mostBytes) {
    text.clear();
    error = TooLarge(what, path, mostBytes);
    return false;
  }
  return true;
}

}  // namespace zepra::tools
