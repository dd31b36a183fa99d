// The reachability probe: the three ICMP calls run whatever each gives, and the result is
// the last-error code they leave; one real echo to 127.0.0.1.
#include "hostlink/host_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fake_icmp.h"
#include "tests/support/loopback_peer.h"

namespace zepra::hostlink {
namespace {

using testing::FakeCalls;
using testing::FakeIcmp;
using testing::Loopback;

const std::vector<std::string> kAllThreeCalls = {"Icmp.Open", "Icmp.SendEcho", "Icmp.Close"};

class ProbeFake : public ::testing::Test {
 protected:
  FakeCalls calls;
  FakeIcmp icmp{calls};  // handed to the probe, as PingHost hands it the platform's
};

TEST_F(ProbeFake, AnsweredEchoReportsWhateverCodeTheThreadHolds) {
  icmp.threadError = 183;  // left by some earlier call of the application
  EXPECT_EQ(ProbeHost(icmp, Loopback(), 750), 183u);
  EXPECT_EQ(calls.Names(), kAllThreeCalls);
  ASSERT_EQ(icmp.echoes.size(), 1u);
  EXPECT_EQ(icmp.echoes[0].address, Loopback());  // passed on unconverted
  // One echo reply record (28 bytes in a 32-bit process, 40 in a 64-bit one) and 8 more.
  EXPECT_EQ(icmp.echoes[0].replySize, sizeof(void*) == 8 ? 48u : 36u);
  EXPECT_EQ(icmp.echoes[0].timeoutMs, 750u);
  EXPECT_EQ(icmp.closed, std::vector<platform::IcmpHandle>{icmp.echoes[0].handle});
}

TEST_F(ProbeFake, UnansweredEchoReportsTheTimeOut) {
  icmp.answers = false;
  EXPECT_EQ(ProbeHost(icmp, Loopback(), 1), FakeIcmp::kRequestTimedOut);
}

TEST_F(ProbeFake, UnopenedHandleStillGoesThroughEchoAndClose) {
  calls.FailNamed("Icmp.Open");
  EXPECT_EQ(ProbeHost(icmp, Loopback(), 1000), platform::kErrorInvalidHandle);
  EXPECT_EQ(calls.Names(), kAllThreeCalls);
  EXPECT_EQ(icmp.echoes[0].handle, platform::kNoIcmpHandle);
  EXPECT_EQ(icmp.closed, std::vector<platform::IcmpHandle>{platform::kNoIcmpHandle});
}

TEST(ProbeFaults, EachFailedCallShowsOnlyInTheCode) {
  const int runs = testing::SweepFaults([](FakeCalls& calls, int failed) {
    FakeIcmp icmp(calls);
    const std::uint32_t code = ProbeHost(icmp, Loopback(), 1000);
    if (failed <= 3) {
      EXPECT_NE(code, 0u);
    } else {
      EXPECT_EQ(code, 0u);  // the run without a fault
    }
    EXPECT_EQ(calls.Names(), kAllThreeCalls);
  });
  EXPECT_EQ(runs, 3);
}

TEST(ProbeReal, LoopbackAnswers) {
#if !defined(_WIN32)
  const platform::IcmpHandle handle = platform::Icmp().Open();
  if (handle == platform::kNoIcmpHandle) {
    GTEST_SKIP() << "this machine refuses ICMP sockets to this user (code "
                 << platform::Icmp().LastError() << ")";
  }
  platform::Icmp().Close(handle);
#endif
  EXPECT_EQ(ProbeHost(platform::Icmp(), Loopback(), 2000), 0u);
}

}  // namespace
}  // namespace zepra::hostlink
