// Call record and fault plan of the fake platform.
#include "tests/support/fake_calls.h"

#include <gtest/gtest.h>

namespace zepra::testing {

// Numbers the calls by their place in the record and decides which of them fail, by number or by
// name. The sweeps build on this: they give each run a fresh record with one number planned, then
// ask plannedFaultHit whether the run got that far.
bool FakeCalls::Record(std::string_view name, std::string detail) {
  calls_.push_back({std::string(name), std::move(detail)});
  if (failNumber_ > 0 && static_cast<int>(calls_.size()) == failNumber_) {
    plannedFaultHit_ = true;
    return true;
  }
  for (auto& fault : namedFaults_) {
    if (fault.name != name || fault.times == 0) continue;
    // With skip 2 and times 1, two calls pass and the third fails. A skipped call still goes on to
    // later plans of the same name.
    if (fault.skip > 0) {
      --fault.skip;
      continue;
    }
    --fault.times;
    return true;
  }
  return false;
}

void FakeCalls::FailNamed(std::string_view name, int times, int skip) {
  namedFaults_.push_back({std::string(name), skip, times});
}

int FakeCalls::Count(std::string_view name) const {
  int count = 0;
  for (const auto& call : calls_) count += call.name == name ? 1 : 0;
  return count;
}

std::vector<std::string> FakeCalls::Names() const {
  std::vector<std::string> names;
  names.reserve(calls_.size());
  for (const auto& call : calls_) names.push_back(call.name);
  return names;
}

int CallNumberOf(const std::vector<std::string>& names, std::string_view name, int occurrence) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The countdown runs on matching names only: in A, B, A, occurrence 1 of A gives 3.
    if (names[i] == name && occurrence-- == 0) return static_cast<int>(i) + 1;
  }
  return 0;
}

int SweepFaults(const std::function<void(FakeCalls& calls, int failedCall)>& scenario,
                int limit) {
  for (int number = 1; number <= limit; ++number) {
    FakeCalls calls;
    calls.FailCallNumber(number);
    {
      SCOPED_TRACE("platform call " + std::to_string(number) + " fails");
      scenario(calls, number);
    }
    if (::testing::Test::HasFatalFailure()) return number;
    // An exchange of five calls meets no fault in run 6, so the sweep returns 5.
    if (!calls.plannedFaultHit()) return number - 1;
  }
  ADD_FAILURE() << "fault sweep did not end within " << limit << " runs";
  return limit;
}

int SweepFaultsAt(const std::vector<int>& numbers,
                  const std::function<void(FakeCalls& calls, int failedCall)>& scenario,
                  const std::vector<std::string>& reference) {
  int runs = 0;
  for (const int number : numbers) {
    FakeCalls calls;
    calls.FailCallNumber(number);
    {
      const auto index = static_cast<std::size_t>(number - 1);
      const std::string name = index < reference.size() ? " (" + reference[index] + ")" : "";
      SCOPED_TRACE("platform call " + std::to_string(number) + name + " fails");
      scenario(calls, number);
      // A number past the end of the run would test nothing, so it counts as a failure.
      EXPECT_TRUE(calls.plannedFaultHit());
    }
    ++runs;
    if (::testing::Test::HasFailure()) break;
  }
  return runs;
}

}  // namespace zepra::testing
