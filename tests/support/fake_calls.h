// The call record and fault plan shared by every fake area of the platform seam.
//
// Each fake call asks Record() first: the call is logged (name and a short detail) and
// Record() answers whether this is the call the plan wants to fail. A fault sweep fails
// call 1, then call 2, ... until a run meets no planned fault.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zepra::testing {

struct FakeCall {
  std::string name;    // the seam operation, such as "Sockets.Send"
  std::string detail;  // its telling arguments, such as "count=1024"
};

class FakeCalls {
 public:
  // Logs a call; true when the plan wants this call to fail.
  bool Record(std::string_view name, std::string detail = {});

  // Fail the n-th recorded call (1-based, counting every area); 0 fails none.
  void FailCallNumber(int number) { failNumber_ = number; }
  // Fail the next `times` calls named `name`, after letting `skip` of them pass.
  void FailNamed(std::string_view name, int times = 1, int skip = 0);

  bool plannedFaultHit() const { return plannedFaultHit_; }
  const std::vector<FakeCall>& calls() const { return calls_; }
  int Count(std::string_view name) const;
  // The names of all calls so far, in order, for whole-sequence comparisons.
  std::vector<std::string> Names() const;

 private:
  struct NamedFault {
    std::string name;
    int skip;
    int times;
  };
  std::vector<FakeCall> calls_;
  std::vector<NamedFault> namedFaults_;
  int failNumber_ = 0;
  bool plannedFaultHit_ = false;
};

// The 1-based number of the `occurrence`-th (from 0) call named `name` in `names` (as
// FakeCalls::Names() lists them), or 0 when there is none: where a fault sweep's reference
// run made a given call.
int CallNumberOf(const std::vector<std::string>& names, std::string_view name, int occurrence);

// Runs `scenario` with call 1, 2, 3, ... planned to fail until a run meets no planned
// fault (or `limit` runs). Each run gets fresh FakeCalls; the scenario installs its fakes
// on them, runs the exchange and checks the outcome (gtest assertions). Returns the number
// of faulted runs.
int SweepFaults(const std::function<void(FakeCalls& calls, int failedCall)>& scenario,
                int limit = 2000);

// Runs `scenario` once for each of the call numbers given, that call planned to fail; each
// must meet its fault. Stops at the first run with a failure. `reference`: the names of a
// run without faults (FakeCalls::Names()), so that the trace names each failed call.
// Returns the runs made.
int SweepFaultsAt(const std::vector<int>& numbers,
                  const std::function<void(FakeCalls& calls, int failedCall)>& scenario,
                  const std::vector<std::string>& reference = {});

}  // namespace zepra::testing
