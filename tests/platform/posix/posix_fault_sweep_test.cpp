// The real POSIX backend faulted from below: each socket, connect, poll, recv and send of
// an approval and of a framed exchange, and each call of the connection's wait, fails in
// turn with EINTR, EAGAIN and EIO, and each run must end with the result it calls for,
// every descriptor given back, and its socket reset when something failed after a send.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <compare>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "exports/hostlink_exports.h"
#include "exports/platform_host_link.h"
#include "hostlink/approval_exchange.h"
#include "hostlink/framed_exchange.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/posix_faults.h"
#include "tests/support/written_bytes.h"

namespace zepra::testing {
namespace {

const std::vector<std::string> kSocketCalls = {"socket", "connect", "ioctl",     "poll",
                                               "recv",   "send",    "getsockopt"};
const std::vector<int> kErrors = {EINTR, EAGAIN, EIO};
constexpr char kUntouched = 'u';

// What a faulted call was doing, from a run without faults (the calls up to the fault are
// the same in every run): its kind ("socket"; "connect" for the connection attempt: the
// connect, the socket made non-blocking for it and blocking again, the wait for its end
// and the look at its result; "send"; "wait" for the wait that begins a message, "read"
// for a receive and the waits inside it) and the number of sends before it.
struct Step {
  std::string kind;
  int sendsBefore;
  auto operator<=>(const Step&) const = default;
};

std::vector<Step> StepsOf(const std::vector<std::string>& calls) {
  std::vector<Step> steps;
  int sends = 0;
  bool readSinceSend = false;
  bool connecting = false;  // from the first ioctl, non-blocking, to the second
  for (const auto& name : calls) {
    std::string kind = name;
    if (name == "ioctl") connecting = !connecting;
    if (name == "ioctl" || name == "getsockopt" || (name == "poll" && connecting)) {
      kind = "connect";
    } else if (name == "poll") {
      kind = readSinceSend ? "read" : "wait";
    }
    if (name == "recv") {
      kind = "read";
      readSinceSend = true;
    }
    steps.push_back({kind, sends});
    if (name == "send") {
      ++sends;
      readSinceSend = false;
    }
  }
  return steps;
}

std::vector<std::string> SocketCallsOfACleanRun(const std::function<void()>& run) {
  PosixFaults faults;
  run();
  return faults.Calls(kSocketCalls);
}

// Whether a retry covers the fault: the second connection attempt (on loopback an attempt
// whose end could not be seen has made its connection, which the second attempt finds);
// in the backend a signal in a send and a signal or a passing shortage in a wait; in the
// link a read that was interrupted or would block.
bool RetryCovers(const Step& step, int error) {
  if (step.kind == "connect") return true;
  if (step.kind == "send") return error == EINTR;
  if (step.kind == "wait" || step.kind == "read") return error != EIO;
  return false;
}

struct HostLinkCase {
  std::vector<PeerStep> host;
  std::vector<std::string> hostReceives;  // what the host must get on success
  std::function<int(int port, char* reply)> exchange;
  std::map<Step, std::string> failureTexts;  // by step; a step missing here succeeds
};

void SweepSocketCalls(const HostLinkCase& c) {
  const auto reference = SocketCallsOfACleanRun([&] {
    LoopbackPeer peer(c.host);
    std::string reply(1100, kUntouched);
    EXPECT_EQ(c.exchange(peer.port(), reply.data()), 1);
    EXPECT_TRUE(peer.Finish());
  });
  const std::vector<Step> steps = StepsOf(reference);
  const int runs = SweepPosixFaults(kSocketCalls, kErrors, [&](int error, int number) {
    // Past the reference's calls the run meets no fault and must succeed.
    const auto index = static_cast<std::size_t>(number - 1);
    const Step step = index < steps.size() ? steps[index] : Step{"none", 0};
    SCOPED_TRACE(step.kind + " after " + std::to_string(step.sendsBefore) + " sends");
    const auto text = c.failureTexts.find(step);
    const bool fails = text != c.failureTexts.end() && !RetryCovers(step, error);
    LoopbackPeer peer(c.host);
    std::string reply(1100, kUntouched);
    const int result = c.exchange(peer.port(), reply.data());
    EXPECT_EQ(result, fails ? 0 : 1);
    if (fails) {
      EXPECT_TRUE(testing::WrittenThenUntouched(reply, text->second, kUntouched));
    } else if (text != c.failureTexts.end()) {
      EXPECT_TRUE(peer.Finish());
      EXPECT_EQ(peer.received, c.hostReceives);
    }
    // A reset once anything was sent and then failed (the framed exchange's unexamined ACK
    // included), else a normal close; no socket at all when none could be made.
    const bool sendFailed = step.kind == "send" && !RetryCovers(step, error);
    const bool afterASend = step.sendsBefore > 0 || step.kind == "send";
    const std::vector<SocketEnd> ends = PosixFaults::SocketEnds();
    ASSERT_EQ(ends.size(), fails && step.kind == "socket" ? 0u : 1u);
    if (!ends.empty()) {
      EXPECT_EQ(ends[0].reset, (fails && afterASend) || sendFailed);
    }
  });
  EXPECT_EQ(runs, static_cast<int>(kErrors.size() * reference.size()));
}

TEST(PosixSocketFaults, ApprovalEndsRightOnEveryFailedCall) {
  const std::string request = "9 approval request";
  const std::string timeout("Read From Host Timeout\0", 23);
  SweepSocketCalls({{peer::Expect(static_cast<int>(request.size())), peer::Send("OK\x03\x04"),
                     peer::Expect(1), peer::ExpectClosed()},
                    {request, "\x06"},
                    [&](int port, char* reply) {
                      return exports::RunApproval(exports::PlatformHostLink(),
                                                  LoopbackPeer::kAddress, port, request.c_str(),
                                                  reply);
                    },
                    {{{"socket", 0}, "Open Socket Error."},
                     {{"connect", 0}, ""},
                     {{"send", 0}, "Host Send Error."},
                     {{"wait", 1}, timeout},
                     {{"read", 1}, "Read From Host Error."},
                     {{"send", 1}, "Host ACK Send Error."},
                     {{"wait", 2}, timeout},
                     {{"read", 2}, "Read EOT From Host Error."}}});
}

TEST(PosixSocketFaults, FramedExchangeEndsRightOnEveryFailedCall) {
  // Request "123456789" goes with its check 0x2EE2; the reply's check is 0xBF4B. The ACK's
  // send is not examined, so its failure still ends with the reply.
  const std::string reply = "\x02REPLY 01 OK\x03\xBF\x4B";
  SweepSocketCalls({{peer::Send("\x05"), peer::Expect(11), peer::Send(reply), peer::Expect(1),
                     peer::ExpectClosed()},
                    {"123456789\x2E\xE2", "\x06"},
                    [](int port, char* replyBuffer) {
                      return exports::RunFramed(exports::PlatformHostLink(),
                                                LoopbackPeer::kAddress, port, "123456789",
                                                replyBuffer);
                    },
                    {{{"socket", 0}, "Open Socket Error"},
                     {{"connect", 0}, ""},
                     {{"wait", 0}, "wReadFromHost TimeOut"},
                     {{"read", 0}, "WAIT ENQ ERROR"},
                     {{"send", 0}, "Host Send Error"},
                     {{"wait", 1}, "wReadFromHost TimeOut"},
                     {{"read", 1}, "RECV_DATA ERROR"}}});
}

// From its request on, an approval takes each message with one recv, its wait bounded by
// the socket's receive limit (set for each wait whose time differs from the last): no poll
// and no look at the queue before it.
TEST(PosixSocketCalls, AnApprovalTakesEachMessageWithOneReceive) {
  const std::string request = "9 approval request";
  PosixFaults counting;
  LoopbackPeer peer({peer::Expect(static_cast<int>(request.size())), peer::Send("OK\x03"),
                     peer::Expect(1), peer::Send("\x04"), peer::ExpectClosed()});
  std::string reply(64, kUntouched);
  EXPECT_TRUE(exports::RunApproval(exports::PlatformHostLink(), LoopbackPeer::kAddress,
                                   peer.port(), request.c_str(), reply.data()));
  EXPECT_TRUE(peer.Finish());
  std::vector<std::string> calls = counting.Calls({"poll", "recv", "send", "setsockopt"});
  calls.erase(calls.begin(), std::find(calls.begin(), calls.end(), "send"));  // the connect's
  EXPECT_EQ(calls, (std::vector<std::string>{"send", "setsockopt", "recv", "send", "setsockopt",
                                             "recv"}));
}

TEST(PosixSocketFaults, ResetThatCannotBeSetLeavesTheTextAndANormalClose) {
  const std::string request = "9 approval request";
  const int descriptors = OpenDescriptorCount();
  PosixFaults faults;
  faults.FailNth({"setsockopt"}, 2, EIO);  // the first sets the reply's receive limit
  LoopbackPeer peer({peer::Expect(static_cast<int>(request.size())), peer::Send("OK\x03X\x03"),
                     peer::Expect(1), peer::ExpectClosed()});
  std::string reply(64, kUntouched);
  EXPECT_FALSE(exports::RunApproval(exports::PlatformHostLink(), LoopbackPeer::kAddress,
                                    peer.port(), request.c_str(), reply.data()));
  EXPECT_TRUE(testing::WrittenThenUntouched(reply, "Read From Host Error.", kUntouched));
  EXPECT_TRUE(faults.plannedFaultHit());
  const std::vector<SocketEnd> ends = PosixFaults::SocketEnds();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_FALSE(ends[0].reset);
  EXPECT_TRUE(peer.Finish());
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace zepra::testing
