// A system call of the POSIX backend made again while a signal interrupts it.
#pragma once

#include <cerrno>

namespace zepra::platform::posix {

// Runs `call` until it returns something other than -1 with EINTR, and returns that.
// Never for close: Linux has released the descriptor even when close reports EINTR, and a
// second close could hit a descriptor that another thread has opened since.
template <typename Call>
auto Uninterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace zepra::platform::posix
