// The checks that every host exchange's fault sweep shares.
#include "tests/support/exchange_sweep.h"

#include <algorithm>

namespace zepra::testing {

// Both checks are non-fatal, so a leaked socket is still reported when the session check fails. No
// call number is needed, so a fixture's TearDown can run this after any test.
void ExpectSessionClosed(const FakeSockets& sockets, const hostlink::HostState& host) {
  EXPECT_EQ(host.session, platform::kNoSocket);
  EXPECT_TRUE(sockets.Balanced());
}

void ExpectSessionEnded(const FakeSockets& sockets, const hostlink::HostState& host,
                        int failedCall) {
  ExpectSessionClosed(sockets, host);
  // Calls count from 1, so failedCall 0 (no fault) or 5 expects one stop.
  EXPECT_EQ(sockets.stops, failedCall == 1 ? 0 : 1);
}

::testing::AssertionResult ClosedAsTheOutcomeCalls(const FakeSockets& sockets, int result) {
  const bool failed = result == 0 || sockets.failedSends > 0;
  // Three send calls with one failed expect 1 reset even if result is 1; result 0 before any send
  // call expects 0.
  const int resets = sockets.sendCalls > 0 && failed ? 1 : 0;
  if (sockets.resets == resets) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << sockets.resets << " resets, " << resets << " expected: result " << result
         << " after " << sockets.sendCalls << " send calls, " << sockets.failedSends
         << " of them failed";
}

::testing::AssertionResult MetEveryCall(const std::vector<std::string>& reference,
                                        const std::vector<std::string>& names) {
  // Order and repeats don't matter: a name listed twice passes on one call, and an empty list
  // passes.
  for (const std::string& name : names) {
    if (std::count(reference.begin(), reference.end(), name) == 0) {
      return ::testing::AssertionFailure() << "the reference run made no " << name;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zepra::testing
