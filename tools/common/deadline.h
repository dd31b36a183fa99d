// The limit of a wait, fixed once on the monotonic clock: each part of a longer wait (a
// poll, a read) takes only what is left, so a peer that trickles bytes cannot stretch it.
#pragma once

#include <chrono>

namespace zepra::tools {

class Deadline {
 public:
  explicit Deadline(int milliseconds)
      : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}

  // What is left of the wait, 0 once it has passed.
  int MillisecondsLeft() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end_ - std::chrono::steady_clock::now())
                          .count();
    return left > 0 ? static_cast<int>(left) : 0;
  }
  bool Passed() const { return std::chrono::steady_clock::now() >= end_; }

 private:
  std::chrono::steady_clock::time_point end_;
};

}  // namespace zepra::tools
