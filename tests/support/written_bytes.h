// "Written, then untouched": a buffer a call wrote into holds exactly the bytes it may
// write, and the guard bytes after them still hold what the test put there.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

namespace zepra::testing {

// The buffer begins with `written`, and the `guardSize` bytes after them are all `guard`.
inline ::testing::AssertionResult WrittenThenUntouched(std::string_view buffer,
                                                       std::string_view written, char guard,
                                                       std::size_t guardSize = 1) {
  if (buffer.size() < written.size() + guardSize) {
    return ::testing::AssertionFailure() << "the buffer is shorter than the bytes checked";
  }
  if (buffer.substr(0, written.size()) != written) {
    return ::testing::AssertionFailure() << "written: \"" << buffer.substr(0, written.size())
                                         << "\", expected \"" << written << "\"";
  }
  for (std::size_t i = written.size(); i < written.size() + guardSize; ++i) {
    if (buffer[i] != guard) {
      return ::testing::AssertionFailure() << "byte " << i << " after the written ones changed";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zepra::testing
