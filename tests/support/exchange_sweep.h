// The fault sweep of a host exchange: its platform calls fail in turn, and every run, however
// it ends, must leave the session ended and the sockets balanced.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hostlink/host_state.h"
#include "tests/support/fake_calls.h"
#include "tests/support/fake_sockets.h"

namespace zepra::testing {

// After a run in which call `failedCall` failed (0: none): the host state's session back at
// -1, every socket closed once, and the socket library stopped once unless its start, the
// first call of every exchange, was the call that failed.
void ExpectSessionEnded(const FakeSockets& sockets, const hostlink::HostState& host,
                        int failedCall);
// The same without the count of stops: the session at -1 and the sockets balanced.
void ExpectSessionClosed(const FakeSockets& sockets, const hostlink::HostState& host);

// The session's socket was closed as the exchange's end calls for: reset (linger on, 0
// seconds) when anything had been sent and then something failed (the result 0, or a send
// that failed, such as the framed exchange's unexamined ACK), else normally.
::testing::AssertionResult ClosedAsTheOutcomeCalls(const FakeSockets& sockets, int result);

// The names of the calls of one run without a fault, on a FakePlatform (FakeNetwork or a
// platform with files too) of its own; the run must end its session.
template <typename FakePlatform>
std::vector<std::string> ReferenceCalls(const std::function<void(FakePlatform&)>& run) {
  FakeCalls calls;
  FakePlatform platform(calls);
  run(platform);
  ExpectSessionEnded(platform.sockets, platform.host, 0);
  return calls.Names();
}

// True when the reference run made every call of `names`: a sweep over it then fails each.
::testing::AssertionResult MetEveryCall(const std::vector<std::string>& reference,
                                        const std::vector<std::string>& names);

// Fails the calls of the exchange in turn: each run gets a new FakePlatform on a new call
// record, `scenario` runs the exchange on it and checks the outcome, then the session must
// have ended. `only`: the call numbers to fail (empty: 1, 2, ... until a run meets no
// fault), with `reference`, the ReferenceCalls they were chosen from, to name them in the
// trace. Returns the number of faulted runs.
template <typename FakePlatform>
int SweepExchangeFaults(
    const std::function<void(FakePlatform&, const FakeCalls&, int failedCall)>& scenario,
    const std::vector<int>& only = {}, const std::vector<std::string>& reference = {}) {
  auto run = [&](FakeCalls& calls, int failedCall) {
    FakePlatform platform(calls);
    scenario(platform, calls, failedCall);
    ExpectSessionEnded(platform.sockets, platform.host, failedCall);
  };
  return only.empty() ? SweepFaults(run) : SweepFaultsAt(only, run, reference);
}

// A test of one exchange on a FakeNetwork: when it is over, the session must have ended and
// the sockets must be balanced, whatever the test did.
class FakeNetworkTest : public ::testing::Test {
 protected:
  void TearDown() override { ExpectSessionClosed(net.sockets, net.host); }
  FakeCalls calls;
  FakeNetwork net{calls};
};

}  // namespace zepra::testing
