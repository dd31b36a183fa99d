// The POSIX backend's connection attempt on a clock that the test moves, through the table
// of system calls: a host that never answers is given up after the Windows limit with the
// code Windows gives, a signal in the wait costs none of that time, and an approval to
// such a host ends with "Open Socket Error." after its two attempts, 42 s in all.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "exports/hostlink_exports.h"
#include "exports/platform_host_link.h"
#include "hostlink/approval_exchange.h"
#include "platform/platform.h"
#include "platform/posix/posix_calls.h"
#include "tests/support/posix_faults.h"

namespace zepra::testing {
namespace {

using platform::posix::PosixCalls;
using platform::posix::RealCalls;
using platform::posix::ScopedPosixCalls;

// A host that never answers, below the backend: a connect only starts (EINPROGRESS; one to
// AF_UNSPEC dissolves), a poll moves the clock by its whole limit and sees nothing, unless
// a signal is planned to cut it short. Everything else is the real system.
struct SilentHost {
  std::int64_t nowMs = 5'000'000;
  std::vector<int> pollLimits;
  std::vector<int> connectFamilies;
  int signalAfterMs = -1;  // the next poll ends with EINTR after this long
};

SilentHost* silent = nullptr;

PosixCalls SilentHostCalls() {
  PosixCalls calls = RealCalls();
  calls.connect = [](int, const sockaddr* address, socklen_t) {
    silent->connectFamilies.push_back(address->sa_family);
    if (address->sa_family == AF_UNSPEC) return 0;
    errno = EINPROGRESS;
    return -1;
  };
  calls.poll = [](pollfd*, nfds_t, int limitMs) {
    silent->pollLimits.push_back(limitMs);
    if (silent->signalAfterMs >= 0) {
      silent->nowMs += silent->signalAfterMs;
      silent->signalAfterMs = -1;
      errno = EINTR;
      return -1;
    }
    silent->nowMs += limitMs;
    return 0;
  };
  calls.clock_gettime = [](clockid_t, timespec* now) {
    now->tv_sec = silent->nowMs / 1000;
    now->tv_nsec = (silent->nowMs % 1000) * 1'000'000;
    return 0;
  };
  return calls;
}

class SilentHostTest : public ::testing::Test {
 protected:
  SilentHostTest() { silent = &host; }
  ~SilentHostTest() override { silent = nullptr; }
  std::int64_t Spent() const { return host.nowMs - start; }

  SilentHost host;
  const std::int64_t start = host.nowMs;
  const ScopedPosixCalls installed{SilentHostCalls()};
  platform::SocketApi& sockets = platform::Sockets();
};

TEST_F(SilentHostTest, AttemptIsGivenUpAfterTheWindowsLimitWithItsCode) {
  const platform::SocketHandle socket = sockets.OpenStream();
  ASSERT_NE(socket, platform::kNoSocket);
  EXPECT_FALSE(sockets.Connect(socket, sockets.ParseIpv4("127.0.0.1"), 9));
  EXPECT_EQ(sockets.LastError(), platform::kWsaTimedOut);
  EXPECT_EQ(host.pollLimits, (std::vector<int>{21000}));
  EXPECT_EQ(Spent(), 21000);
  // The attempt is dissolved, and the socket blocks again for the session's calls.
  EXPECT_EQ(host.connectFamilies, (std::vector<int>{AF_INET, AF_UNSPEC}));
  EXPECT_EQ(::fcntl(static_cast<int>(socket), F_GETFL) & O_NONBLOCK, 0);
  sockets.Close(socket);
}

TEST_F(SilentHostTest, SignalInTheWaitResumesItForTheTimeLeft) {
  host.signalAfterMs = 5000;
  const platform::SocketHandle socket = sockets.OpenStream();
  ASSERT_NE(socket, platform::kNoSocket);
  EXPECT_FALSE(sockets.Connect(socket, sockets.ParseIpv4("127.0.0.1"), 9));
  EXPECT_EQ(sockets.LastError(), platform::kWsaTimedOut);
  EXPECT_EQ(host.pollLimits, (std::vector<int>{21000, 16000}));
  EXPECT_EQ(Spent(), 21000);
  sockets.Close(socket);
}

TEST_F(SilentHostTest, ApprovalFailsAfterTwoAttemptsOfTheWindowsLimit) {
  const int descriptors = OpenDescriptorCount();
  std::string reply(64, 'u');
  EXPECT_FALSE(exports::RunApproval(exports::PlatformHostLink(), "127.0.0.1", 9,
                                    "9 approval request", reply.data()));
  EXPECT_EQ(reply.substr(0, 19), "Open Socket Error.u");
  EXPECT_EQ(Spent(), 42000);
  EXPECT_EQ(host.connectFamilies, (std::vector<int>{AF_INET, AF_UNSPEC, AF_INET, AF_UNSPEC}));
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace zepra::testing
