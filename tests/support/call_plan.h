// What the fault helpers of the two system-call tables share (posix_faults.h,
// win32_faults.h): the record of calls by name, the n-th call of chosen names planned to
// fail, and the sweep that fails call 1, 2, 3, ... until a run meets no planned fault.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace zepra::testing {

// Calls may come from any thread of a test (a peer's, the comm-driver model's): guarded.
class CallPlan {
 public:
  // Records the call `name`; true when it is the one planned to fail.
  bool Fails(const char* name) {
    const std::lock_guard<std::mutex> hold(guard_);
    calls_.emplace_back(name);
    if (number_ == 0 || std::find(names_.begin(), names_.end(), name) == names_.end()) {
      return false;
    }
    if (++counted_ != number_) return false;
    hit_ = true;
    return true;
  }

  // Records the call `name` without counting it towards the plan: one that cannot fail.
  void Record(const char* name) {
    const std::lock_guard<std::mutex> hold(guard_);
    calls_.emplace_back(name);
  }

  // Plans the `number`-th call (1-based) counted over `names` to fail; 0 fails none.
  void Arm(std::vector<std::string> names, int number) {
    const std::lock_guard<std::mutex> hold(guard_);
    names_ = std::move(names);
    number_ = number;
    counted_ = 0;
    hit_ = false;
  }

  // Nothing planned, nothing recorded.
  void Clear() {
    Arm({}, 0);
    const std::lock_guard<std::mutex> hold(guard_);
    calls_.clear();
  }

  bool hit() const {
    const std::lock_guard<std::mutex> hold(guard_);
    return hit_;
  }

  // The names of the calls so far, in order; those of them among `names`.
  std::vector<std::string> Calls() const {
    const std::lock_guard<std::mutex> hold(guard_);
    return calls_;
  }
  std::vector<std::string> Calls(const std::vector<std::string>& names) const {
    std::vector<std::string> among;
    for (const auto& name : Calls()) {
      if (std::find(names.begin(), names.end(), name) != names.end()) among.push_back(name);
    }
    return among;
  }

 private:
  mutable std::mutex guard_;
  std::vector<std::string> names_;
  int number_ = 0;
  int counted_ = 0;
  bool hit_ = false;
  std::vector<std::string> calls_;
};

// For each of `faults`, runs `run(fault, number)` with number 1, 2, ... until a run meets
// no planned fault (run answers whether it met it), or `limit` runs; `what` names the
// sweep in a failure. Returns the number of faulted runs.
template <typename Fault, typename Run>
int SweepNthCalls(const std::vector<Fault>& faults, int limit, const char* what, Run run) {
  int runs = 0;
  for (const Fault& fault : faults) {
    for (int number = 1; number <= limit; ++number) {
      const bool hit = run(fault, number);
      if (::testing::Test::HasFatalFailure()) return runs;
      if (!hit) break;
      ++runs;
      if (number == limit) ADD_FAILURE() << what << " did not end within " << limit;
    }
  }
  return runs;
}

}  // namespace zepra::testing
