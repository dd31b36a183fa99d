// Fake of the seam's trace output.
#include "tests/support/fake_trace_output.h"

#include <cstring>

namespace zepra::testing {

// Joins recorded appends in order, and answers environment reads and appends from scripted fields,
// logging each path before a full disk can refuse the write.
std::string FakeTraceOutput::Text() const {
  std::string text;
  for (const std::string& append : appends) text += append;
  return text;
}

bool FakeTraceOutput::ReadEnvironment(const char*, char* buffer, std::size_t size) {
  // The copy includes the ending null, so "abc" needs a size of 4; at 3 the buffer stays
  // untouched.
  if (environment.empty() || environment.size() >= size) return false;
  std::memcpy(buffer, environment.c_str(), environment.size() + 1);
  return true;
}

bool FakeTraceOutput::AppendOnce(const char* path, const void* data, std::size_t count,
                                 platform::ErrorCode& failure) {
  paths.emplace_back(path);
  if (diskFull) {
    ++failedAppends;
    failure = platform::kErrorDiskFull;
    return false;
  }
  appends.emplace_back(static_cast<const char*>(data), count);
  return true;
}

}  // namespace zepra::testing
