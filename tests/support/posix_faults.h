// Faults the real POSIX backend from below: every system call of its table is counted,
// and the n-th call of the chosen names fails with the chosen errno (SQLite's way).
//
// Natively only. A sweep runs a scenario with call 1, 2, 3, ... of the names failed by
// each errno in turn, until a run meets no planned fault.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/posix/posix_calls.h"

namespace zepra::testing {

// The close of a socket descriptor that the table opened.
struct SocketEnd {
  int fd;
  bool reset;  // SO_LINGER was set on with 0 seconds before it: the close reset the connection
};

class PosixFaults {
 public:
  // Installs the counting table for the object's lifetime, and puts back the table it
  // replaced after; nothing fails until FailNth.
  PosixFaults();
  ~PosixFaults();
  PosixFaults(const PosixFaults&) = delete;
  PosixFaults& operator=(const PosixFaults&) = delete;

  // Fails the `number`-th call (1-based) counted over `names` ("read", "poll", "recv",
  // ...: the member names of the table) with `error`. Other calls run for real.
  void FailNth(std::vector<std::string> names, int number, int error);

  bool plannedFaultHit() const;
  // The names of the calls made so far, in order.
  std::vector<std::string> Calls() const;
  // Those of them among `names`, in order: what a sweep over `names` counts.
  std::vector<std::string> Calls(const std::vector<std::string>& names) const;
  // The sockets closed so far under the PosixFaults installed now (a sweep's scenario has
  // no hold of it), in the order of their closes.
  static std::vector<SocketEnd> SocketEnds();

 private:
  platform::posix::ScopedPosixCalls installed_;
};

// Runs `scenario(error, number)` for each error of `errors` with the number-th call of
// `names` failed, number 1, 2, ... until a run meets no planned fault. The scenario sets
// nothing up itself: a PosixFaults is already installed and armed. Each run must give back
// every descriptor it took. Returns the number of faulted runs.
int SweepPosixFaults(const std::vector<std::string>& names, const std::vector<int>& errors,
                     const std::function<void(int error, int number)>& scenario,
                     int limit = 500);

// The descriptors this process has open (from /proc/self/fd), to check that a run gave
// back every one it took.
int OpenDescriptorCount();

}  // namespace zepra::testing
