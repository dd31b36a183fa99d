// The transcripts' calls on Windows: the C runtime's fopen and localtime_s.
#include <cerrno>
#include <cstring>

#include "tools/common/transcript_system.h"

namespace zepra::tools {

void LocalAndUtcTime(std::time_t seconds, std::tm& local, std::tm& utc) {
  localtime_s(&local, &seconds);
  gmtime_s(&utc, &seconds);
}

std::FILE* OpenOutputWithoutWaiting(const std::string& path, bool replace, std::string& why) {
  std::FILE* file = std::fopen(path.c_str(), replace ? "wb" : "ab");
  if (file == nullptr) why = std::strerror(errno);
  return file;
}

}  // namespace zepra::tools
