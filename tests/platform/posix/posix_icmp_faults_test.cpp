// The POSIX backend's ICMP echo faulted from below: against a stand-in network that any
// user may open (a datagram socket pair in place of the ICMP socket), and as a sweep over
// the real ICMP socket where this machine allows one.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "hostlink/host_probe.h"
#include "platform/error_codes.h"
#include "platform/platform.h"
#include "platform/posix/posix_calls.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/posix_faults.h"

namespace zepra::testing {
namespace {

using platform::kErrorInvalidHandle;
using platform::kIpGeneralFailure;
using platform::kIpNoResources;
using platform::kIpRequestTimedOut;
using platform::posix::PosixCalls;
using platform::posix::RealCalls;
using platform::posix::ScopedPosixCalls;

// ---- A stand-in network below the backend ------------------------------------------------

// The ICMP socket is one end of a datagram socket pair; the other end is the network,
// which answers each echo request with its reply (or stays silent). One named call can be
// made to fail once with a chosen errno. The table's entries are plain functions, so the
// stand-in's state is file-wide; one test at a time uses it.
struct StandIn {
  bool refused = false;  // every ICMP socket refused, as to a user without the right
  bool answers = true;
  std::string failing;  // the call that fails once ("" none)
  int error = 0;
  int library = -1;  // the backend's end
  int network = -1;
};
StandIn standIn;

bool FailsNow(const char* name) {
  if (standIn.failing != name) return false;
  standIn.failing.clear();
  errno = standIn.error;
  return true;
}

int StandInSocket(int domain, int type, int protocol) {
  if (protocol != IPPROTO_ICMP) return RealCalls().socket(domain, type, protocol);
  if (FailsNow("socket")) return -1;
  if (standIn.refused) {
    errno = EACCES;
    return -1;
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  standIn.library = ends[0];
  standIn.network = ends[1];
  return ends[0];
}

ssize_t StandInSendTo(int fd, const void* data, size_t count, int, const sockaddr*, socklen_t) {
  if (FailsNow("sendto")) return -1;
  const ssize_t sent = RealCalls().send(fd, data, count, 0);
  if (sent > 0 && standIn.answers) {
    std::array<unsigned char, 64> request{};
    const ssize_t size = RealCalls().recv(standIn.network, request.data(), request.size(), 0);
    request[0] = 0;  // echo reply, identifier and sequence number as asked
    RealCalls().send(standIn.network, request.data(), static_cast<size_t>(size), 0);
  }
  return sent;
}

int StandInPoll(pollfd* fds, nfds_t count, int timeoutMs) {
  if (FailsNow("poll")) return -1;
  return RealCalls().poll(fds, count, timeoutMs);
}

ssize_t StandInRecvFrom(int fd, void* buffer, size_t count, int flags, sockaddr*, socklen_t*) {
  if (FailsNow("recvfrom")) return -1;
  return RealCalls().recv(fd, buffer, count, flags);
}

int StandInClose(int fd) {
  const bool fails = FailsNow("close");
  const int error = errno;
  if (fd == standIn.library) {
    RealCalls().close(standIn.network);
    standIn.library = standIn.network = -1;
  }
  const int result = RealCalls().close(fd);  // released whatever close reports
  if (!fails) return result;
  errno = error;
  return -1;
}

struct StandInCase {
  const char* name;
  bool refused;
  bool answers;
  const char* failing;
  int error;
  std::uint32_t code;  // what PingHost returns
};

void PrintTo(const StandInCase& c, std::ostream* out) { *out << c.name; }

class IcmpStandIn : public ::testing::TestWithParam<StandInCase> {};

TEST_P(IcmpStandIn, PingHostReportsTheCodeAndGivesBackTheSocket) {
  const StandInCase& c = GetParam();
  standIn = {c.refused, c.answers, c.failing, c.error, -1, -1};
  PosixCalls table = RealCalls();
  table.socket = StandInSocket;
  table.sendto = StandInSendTo;
  table.poll = StandInPoll;
  table.recvfrom = StandInRecvFrom;
  table.close = StandInClose;
  const int descriptors = OpenDescriptorCount();
  {
    const ScopedPosixCalls scope(table);
    EXPECT_EQ(hostlink::ProbeHost(platform::Icmp(), Loopback(), c.answers ? 5000 : 20), c.code);
  }
  EXPECT_TRUE(standIn.failing.empty()) << "the planned fault was not met";
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(
    Echoes, IcmpStandIn,
    ::testing::Values(
        StandInCase{"Answered", false, true, "", 0, 0},
        StandInCase{"Unanswered", false, false, "", 0, kIpRequestTimedOut},
        StandInCase{"SocketsRefused", true, true, "", 0, kErrorInvalidHandle},
        StandInCase{"SendInterrupted", false, true, "sendto", EINTR, 0},
        StandInCase{"SendShortOfBuffers", false, true, "sendto", EAGAIN, 0},
        StandInCase{"SendIoError", false, true, "sendto", EIO, kIpGeneralFailure},
        StandInCase{"WaitInterrupted", false, true, "poll", EINTR, 0},
        StandInCase{"WaitIoError", false, true, "poll", EIO, kIpGeneralFailure},
        StandInCase{"ReceiveWouldBlock", false, true, "recvfrom", EAGAIN, 0},
        StandInCase{"ReceiveIoError", false, true, "recvfrom", EIO, kIpGeneralFailure},
        StandInCase{"CloseInterrupted", false, true, "close", EINTR, 0},
        StandInCase{"CloseIoError", false, true, "close", EIO, kIpGeneralFailure}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The real ICMP socket, swept ------------------------------------------------------------

bool CanOpen(int type) {
  const int fd = RealCalls().socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd >= 0) RealCalls().close(fd);
  return fd >= 0;
}

TEST(PosixIcmpFaults, EveryFailedCallEndsWithItsCode) {
  const std::vector<std::string> names = {"socket", "sendto", "poll", "recvfrom", "close"};
  const bool datagramOpens = CanOpen(SOCK_DGRAM), rawOpens = CanOpen(SOCK_RAW);
  std::vector<std::string> reference;
  std::uint32_t answered = 0;
  {
    PosixFaults faults;
    answered = hostlink::ProbeHost(platform::Icmp(), Loopback(), 5000);
    reference = faults.Calls(names);
  }
  if (!datagramOpens && !rawOpens) {
    // Only the socket calls are reached here; the stand-in covers the rest.
    EXPECT_EQ(answered, kErrorInvalidHandle);
  } else {
    EXPECT_EQ(answered, 0u) << "127.0.0.1 answers an echo";
  }
  const int runs = SweepPosixFaults(names, {EINTR, EAGAIN, EIO}, [&](int error, int number) {
    const auto index = static_cast<std::size_t>(number - 1);
    const std::string call = index < reference.size() ? reference[index] : "none";
    SCOPED_TRACE(call);
    std::uint32_t expected = answered;
    if (call == "socket") {
      // The first attempt is the datagram socket; when it fails the raw one is tried.
      const bool opens = number == 1 && rawOpens;
      expected = opens ? answered : kErrorInvalidHandle;
    } else if (call == "close") {
      expected = error == EINTR    ? answered
                 : error == EAGAIN ? kIpNoResources
                                   : kIpGeneralFailure;
    } else if (call != "none" && error == EIO) {
      expected = kIpGeneralFailure;
    }
    EXPECT_EQ(hostlink::ProbeHost(platform::Icmp(), Loopback(), 5000), expected);
  });
  EXPECT_EQ(runs, static_cast<int>(3 * reference.size()));
}

}  // namespace
}  // namespace zepra::testing
