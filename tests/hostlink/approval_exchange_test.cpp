// The approval exchange: loopback hosts for the protocol, the fake for what a real host
// cannot be made to do, and a fault sweep over every platform call.
#include "hostlink/approval_exchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "exports/hostlink_exports.h"
#include "exports/platform_host_link.h"
#include "hostlink/host_exchange.h"
#include "tests/support/exchange_sweep.h"
#include "tests/support/fake_sockets.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/written_bytes.h"

namespace zepra::hostlink {
namespace {

using testing::FakeCalls;
using testing::FakeNetwork;
using testing::LoopbackPeer;
using testing::PeerStep;
namespace peer = testing::peer;

// Fills the reply buffer before each call, so a position that still holds it was not written by
// the exchange.
constexpr char kUntouched = 'u';
// Strings rather than chars, so they can be appended to a script and compared with whole sent or
// received pieces.
const std::string kEotText = "\x04", kAckText = "\x06";

// A request with the 42-byte header of the record kinds, and a text-only request.
const std::string kRecordRequest = "1200000012345601202612220123456789ABCDEFGHrest of it";
// Begins with neither "1" nor "2", so a failure puts only its bare text in the reply, not a
// 512-byte record.
const std::string kTextRequest = "9000 text-only request";

struct Outcome {
  int result;
  std::string reply;  // the whole reply buffer
};

// On the link handed in: a test's fakes with their own host state.
Outcome RunExchange(HostLink link, int port, const std::string& request,
                    const char* address = "127.0.0.1") {
  std::string reply(1100, kUntouched);
  const int result = exports::RunApproval(link, address, port, request.c_str(), reply.data());
  return {result, reply};
}

// On the platform as the exports hand it in: the loopback hosts' real sockets.
Outcome RunExchange(int port, const std::string& request, const char* address = "127.0.0.1") {
  return RunExchange(exports::PlatformHostLink(), port, request, address);
}

// The record for requests beginning "1" or "2": echo, "RS", code at 44, text at 60.
std::string Record(const std::string& request, const char* code, const std::string& text) {
  // Starts as 512 zero bytes, and each replacement keeps that length. Bytes 48 to 59 and all after
  // the text therefore stay zero: "Read From Host Error." has 21 characters and takes 60 to 80,
  // leaving 81 to 511 zero.
  std::string record(512, '\0');
  record.replace(0, 42, request.substr(0, 42));
  record.replace(42, 2, "RS");
  record.replace(44, 4, code);
  record.replace(60, text.size(), text);
  return record;
}

// ---- Against a loopback host ----------------------------------------------------------

TEST(ApprovalLoopback, ReplyEndingWithEtxAndTheEotInOnePiece) {
  LoopbackPeer host({peer::Expect(static_cast<int>(kRecordRequest.size())),
                     peer::Send("APPROVED 0001\x03" + kEotText), peer::Expect(1),
                     peer::ExpectClosed()});
  const Outcome outcome = RunExchange(host.port(), kRecordRequest);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, "APPROVED 0001\x03", kUntouched));
  EXPECT_EQ(exports::ProcessHostState().session, platform::kNoSocket);
  ASSERT_TRUE(host.Finish());
  EXPECT_EQ(host.received, (std::vector<std::string>{kRecordRequest, kAckText}));
}

TEST(ApprovalLoopback, EotInPlaceOfAReplyIsTheReply) {
  // The first EOT counts as a complete one-byte reply, so it is acknowledged like any other and a
  // second EOT has to answer that ACK.
  LoopbackPeer host({peer::Expect(static_cast<int>(kTextRequest.size())), peer::Send(kEotText),
                     peer::Expect(1), peer::Send(kEotText), peer::ExpectClosed()});
  const Outcome outcome = RunExchange(host.port(), kTextRequest);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, kEotText, kUntouched));
  EXPECT_TRUE(host.Finish());
}

TEST(ApprovalLoopback, LongReplyLosesByte1026AndTakes1027AsTheAnswer) {
  std::string reply;
  // Only letters, so none of these bytes can end the reply early and the length limit alone does.
  for (int i = 0; i < 1026; ++i) reply += static_cast<char>('A' + i % 26);
  LoopbackPeer host({peer::Expect(static_cast<int>(kTextRequest.size())),
                     peer::Send(reply + kEotText), peer::Expect(1), peer::ExpectClosed()});
  const Outcome outcome = RunExchange(host.port(), kTextRequest);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.reply.substr(0, 1025), reply.substr(0, 1025));
  // Index 1025 is byte 1026, an 'L' by the pattern above (1025 % 26 = 11). It is consumed but not
  // stored, which is why the following EOT is still read as the answer to the ACK.
  EXPECT_EQ(outcome.reply[1025], kUntouched);
  EXPECT_TRUE(host.Finish());
}

TEST(ApprovalLoopback, ReplyMayEndWithEachOfItsEndBytes) {
  // The end byte is part of the stored reply. With 0x04 the host sends two EOTs in a row: the
  // first ends the reply, the second answers the ACK.
  for (const char end : {'\x03', '\x04', '\r', '\n'}) {
    const std::string reply = std::string("APPROVED") + end;
    LoopbackPeer host({peer::Expect(static_cast<int>(kTextRequest.size())),
                       peer::Send(reply + kEotText), peer::Expect(1), peer::ExpectClosed()});
    const Outcome outcome = RunExchange(host.port(), kTextRequest);
    EXPECT_EQ(outcome.result, 1) << static_cast<int>(end);
    EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, reply, kUntouched));
    EXPECT_TRUE(host.Finish());
  }
}

// Hosts that break the exchange, each with the failure reply it must produce.
struct BrokenHost {
  // Also becomes the test's name, so it may hold only letters, digits and underscores and must be
  // unique in the suite.
  const char* name;
  std::vector<PeerStep> afterRequest;  // the host's steps once the request is in
  std::string request;
  std::string replyStart;  // the expected first bytes of the reply buffer
  // Together with hostBytes this checks what lies behind the failure reply; when hostBytes is
  // empty that check is skipped.
  std::size_t hostBytesFrom = 0;
  std::string hostBytes;  // host reply bytes expected to remain from hostBytesFrom on
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of a dump of the struct's bytes.
void PrintTo(const BrokenHost& c, std::ostream* out) { *out << c.name; }

class ApprovalBrokenHost : public ::testing::TestWithParam<BrokenHost> {};

TEST_P(ApprovalBrokenHost, GetsItsFailureReply) {
  const BrokenHost& c = GetParam();
  std::vector<PeerStep> script = {peer::Expect(static_cast<int>(c.request.size()))};
  script.insert(script.end(), c.afterRequest.begin(), c.afterRequest.end());
  LoopbackPeer host(script);
  const Outcome outcome = RunExchange(host.port(), c.request);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.reply.substr(0, c.replyStart.size()), c.replyStart);
  if (!c.hostBytes.empty()) {
    EXPECT_EQ(outcome.reply.substr(c.hostBytesFrom, c.hostBytes.size()), c.hostBytes);
  }
  EXPECT_EQ(exports::ProcessHostState().session, platform::kNoSocket);
  EXPECT_TRUE(host.Finish());
}

// 800 bytes, longer than the 512-byte failure record, so bytes 512 to 799 can show that the record
// overwrites only the front of a reply already received.
const std::string kLongReply = std::string(799, 'R') + "\x03";

// After the ACK, a wrong answer and a missing one differ. In the first two cases the left-over
// '\n' or 'Z' arrives where the EOT is due and gives the general read error, XX05 in a record; a
// host that closes instead gives XX08. The 'u' expected at index 21 shows that the 21-character
// bare text gets no terminating zero.
INSTANTIATE_TEST_SUITE_P(
    Hosts, ApprovalBrokenHost,
    ::testing::Values(
        BrokenHost{"CrLfBeforeEot",
                   {peer::Send("OK\r\n" + kEotText), peer::Expect(1), peer::ExpectClosed()},
                   kTextRequest,
                   "Read From Host Error.",
                   21,
                   std::string(1, kUntouched)},
        BrokenHost{"CheckByteAfterEtx",
                   {peer::Send("OK\x03Z" + kEotText), peer::Expect(1), peer::ExpectClosed()},
                   kRecordRequest,
                   Record(kRecordRequest, "XX05", "Read From Host Error."),
                   0,
                   {}},
        BrokenHost{"ClosesInsteadOfReplying",
                   {peer::Close()},
                   kRecordRequest,
                   Record(kRecordRequest, "XX05", "Read From Host Error."),
                   0,
                   {}},
        BrokenHost{"ClosesMidReply",
                   {peer::Send("PARTIAL"), peer::Close()},
                   kTextRequest,
                   "Read From Host Error.",
                   21,
                   std::string(1, kUntouched)},
        BrokenHost{"ClosesInsteadOfEot",
                   {peer::Send(kLongReply), peer::Expect(1), peer::Close()},
                   "2" + kRecordRequest.substr(1),
                   Record("2" + kRecordRequest.substr(1), "XX08", "Read EOT From Host Error."),
                   512,
                   kLongReply.substr(512)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApprovalLoopback, NoListenerIsAnOpenFailure) {
  const Outcome outcome = RunExchange(LoopbackPeer::RefusingPort(), kTextRequest);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, "Open Socket Error.", kUntouched));
}

// The one approval test that waits in real time: the 5 s limit for the EOT.
TEST(ApprovalLoopback, HostSilentAfterTheAckTimesOutAfterFiveSeconds) {
  // The host keeps the connection open without answering the ACK, so the time limit ends the
  // exchange and not a close.
  LoopbackPeer host({peer::Expect(static_cast<int>(kTextRequest.size())), peer::Send("OK\x03"),
                     peer::Expect(1), peer::ExpectClosed()});
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = RunExchange(host.port(), kTextRequest);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome.result, 0);
  // This text, unlike the other failure texts, is written with its terminating zero: 22 characters
  // and the zero make 23. The explicit length is needed because a string built from the literal
  // alone would stop before the zero.
  EXPECT_EQ(outcome.reply.substr(0, 23), std::string("Read From Host Timeout\0", 23));
  // The lower bound leaves a little room for timer rounding. The upper one tolerates a slow
  // machine yet stays well below the 15 s allowed for the reply.
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_LT(waited, std::chrono::seconds(9));
  EXPECT_TRUE(host.Finish());
}

// ---- On the fake platform ---------------------------------------------------------------

class ApprovalFake : public testing::FakeNetworkTest {
 protected:
  Outcome RunFake(const std::string& request = kTextRequest) {
    return RunExchange(net.Link(), 7000, request, "10.0.0.1");
  }
};

TEST_F(ApprovalFake, FailedStartIsNotFollowedByAStop) {
  calls.FailNamed("Sockets.StartLibrary");
  const Outcome outcome = RunFake(kRecordRequest);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(testing::WrittenThenUntouched(
      outcome.reply, Record(kRecordRequest, "XX01", "Socket Start Error."), kUntouched));
  // The whole call list is compared, so this also rules out a connect, a close or a stop after the
  // failed start.
  EXPECT_EQ(calls.Names(), std::vector<std::string>{"Sockets.StartLibrary"});
}

TEST_F(ApprovalFake, BothConnectionAttemptsFailing) {
  // Both the first attempt and its single retry fail; a third attempt would succeed here and show
  // up in the count.
  calls.FailNamed("Sockets.Connect", 2);
  const Outcome outcome = RunFake();
  EXPECT_EQ(outcome.reply.substr(0, 18), "Open Socket Error.");
  EXPECT_EQ(calls.Count("Sockets.Connect"), 2);
  // The library was started before the connection failed, so it still has to be stopped, exactly
  // once.
  EXPECT_EQ(net.sockets.stops, 1);
}

TEST_F(ApprovalFake, PartialSendOfTheRequest) {
  net.sockets.AcceptOnly(5);
  net.sockets.PeerSends("never read\x03");
  const Outcome outcome = RunFake();
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, "Host Send Error.", kUntouched));
  EXPECT_EQ(calls.Count("Sockets.SetReceiveLimit"), 0);
  EXPECT_EQ(calls.Count("Sockets.Receive"), 0);
}

// Gives the same text as a failed send, although no send is attempted.
TEST_F(ApprovalFake, EmptyRequestIsNotSent) {
  const Outcome outcome = RunFake("");
  EXPECT_EQ(outcome.reply.substr(0, 16), "Host Send Error.");
  EXPECT_EQ(calls.Count("Sockets.Send"), 0);
}

TEST_F(ApprovalFake, NoReplyWithinFifteenSeconds) {
  const Outcome outcome = RunFake(kRecordRequest);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.reply.substr(0, 512),
            Record(kRecordRequest, "XX06", std::string("Read From Host Timeout\0", 23)));
  EXPECT_EQ(net.sockets.receiveLimits, std::vector<std::uint32_t>{15000});
}

TEST_F(ApprovalFake, NoEotWithinFiveSecondsOverwritesTheStartOfTheReply) {
  const std::string reply = std::string(40, 'r') + "\x03";
  net.sockets.PeerSends(reply);
  const Outcome outcome = RunFake();
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(testing::WrittenThenUntouched(
      outcome.reply, std::string("Read From Host Timeout\0", 23) + reply.substr(23),
      kUntouched));
  // 15 s for the reply, taken whole in one read, then 5 s for the EOT.
  EXPECT_EQ(net.sockets.receiveLimits, (std::vector<std::uint32_t>{15000, 5000}));
  EXPECT_EQ(calls.Count("Sockets.Receive"), 2);
  EXPECT_TRUE(net.sockets.waitMs.empty());
  EXPECT_EQ(net.sockets.sent, (std::vector<std::string>{kTextRequest, kAckText}));
}

// A receive limit the system refuses leaves a select to wait; a failed one counts as a
// time-out.
TEST_F(ApprovalFake, FailedWaitCountsAsATimeout) {
  calls.FailNamed("Sockets.SetReceiveLimit");
  calls.FailNamed("Sockets.WaitReadableMs");
  net.sockets.PeerSends("OK\x03\x04");
  EXPECT_EQ(RunFake().reply.substr(0, 23), std::string("Read From Host Timeout\0", 23));
}

TEST_F(ApprovalFake, FailedAckSend) {
  calls.FailNamed("Sockets.Send", 1, 1);
  net.sockets.PeerSends("OK\x03\x04");
  const Outcome outcome = RunFake();
  EXPECT_EQ(outcome.reply.substr(0, 20), "Host ACK Send Error.");
  EXPECT_EQ(calls.Count("Sockets.Receive"), 1);  // the reply's, which took the EOT too
}

TEST_F(ApprovalFake, WouldBlockWhileReadingTheReplyPausesHalfASecond) {
  net.sockets.PeerSends("O");
  net.sockets.ReadFails(platform::kWsaWouldBlock);
  net.sockets.PeerSends("K\x03");
  // Comes after the ETX, so it strikes the read of the EOT. An interrupted read is retried after
  // the same half second as one that would block, hence two sleeps of 500 below.
  net.sockets.ReadFails(platform::kWsaInterrupted);
  net.sockets.PeerSends(kEotText);
  const Outcome outcome = RunFake();
  EXPECT_EQ(outcome.result, 1);
  EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, "OK\x03", kUntouched));
  EXPECT_EQ(net.system.sleeps, (std::vector<std::uint32_t>{500, 500}));
}

// A host that trickles its bytes in time each, but not the whole message.
TEST(ApprovalDeadline, TricklingHostFailsWhenTheMessagesLimitHasPassed) {
  const struct {
    const char* name;
    std::string before;  // whole messages first
    std::uint64_t limitMs;
    std::string text;
  } cases[] = {{"reply", "", 15000, "Read From Host Error."},
               {"answer to the ACK", "OK\x03", 5000, "Read EOT From Host Error."}};
  for (const auto& c : cases) {
    FakeCalls caseCalls;
    FakeNetwork fake(caseCalls);
    fake.sockets.PeerSends(c.before);
    fake.sockets.PeerTrickles('~', 40, 900);
    const std::uint64_t start = fake.system.nowMs;
    const Outcome outcome = RunExchange(fake.Link(), 7000, kTextRequest, "10.0.0.1");
    EXPECT_EQ(outcome.result, 0) << c.name;
    EXPECT_EQ(outcome.reply.substr(0, c.text.size()), c.text) << c.name;
    // One byte every 0.9 s would pass any limit per byte; the message's own limit ends it.
    EXPECT_EQ(fake.system.nowMs - start, c.limitMs) << c.name;
    EXPECT_TRUE(fake.sockets.Balanced()) << c.name;
  }
}

TEST_F(ApprovalFake, MissingArguments) {
  EXPECT_EQ(exports::RunApproval(net.Link(), "10.0.0.1", 7000, kTextRequest.c_str(), nullptr),
            0);
  EXPECT_TRUE(calls.calls().empty());  // nowhere to put a reply: refused before any call
  std::string reply(64, kUntouched);
  EXPECT_EQ(exports::RunApproval(net.Link(), nullptr, 7000, kTextRequest.c_str(), reply.data()),
            0);
  EXPECT_EQ(reply.substr(0, 18), "Open Socket Error.");
  EXPECT_EQ(exports::RunApproval(net.Link(), "10.0.0.1", 7000, nullptr, reply.data()), 0);
  EXPECT_EQ(reply.substr(0, 16), "Host Send Error.");
  EXPECT_EQ(calls.Count("Sockets.Send"), 0);
}

// A host whose reply comes in two pieces with a read in between that would block, then
// the EOT: the run meets every socket call of the link.
void PlayPiecewiseHost(testing::FakeSockets& sockets) {
  sockets.PeerSends("O");
  sockets.ReadFails(platform::kWsaWouldBlock);
  sockets.PeerSends("K\x03");
  sockets.PeerSends(kEotText);
}

TEST(ApprovalFaults, EveryFailedCallEndsTheSessionWithTheRightReply) {
  const std::vector<std::string> reference =
      testing::ReferenceCalls<FakeNetwork>([](FakeNetwork& net) {
        PlayPiecewiseHost(net.sockets);
        ASSERT_EQ(RunExchange(net.Link(), 7000, kTextRequest, "10.0.0.1").result, 1);
      });
  ASSERT_TRUE(testing::MetEveryCall(
      reference, {"Sockets.SetReceiveLimit", "Sockets.Receive", "System.Sleep"}));
  auto indexOf = [&](std::string_view name, int occurrence) {
    return testing::CallNumberOf(reference, name, occurrence);
  };
  const int requestSend = indexOf("Sockets.Send", 0), ackSend = indexOf("Sockets.Send", 1);
  // The waits are the receive limits that begin a message: the first, the first after the ACK.
  const int replyWait = indexOf("Sockets.SetReceiveLimit", 0);
  int eotWait = replyWait;
  for (int i = 1; eotWait != 0 && eotWait < ackSend; ++i) {
    eotWait = indexOf("Sockets.SetReceiveLimit", i);
  }
  ASSERT_NE(eotWait, 0);
  const int pause = indexOf("System.Sleep", 0);
  const int close = indexOf("Sockets.Close", 0);

  auto expectedText = [&](int failed) -> std::optional<std::string> {
    if (failed == 1) return "Socket Start Error.";
    if (failed == 2 || failed == 3) return "Open Socket Error.";  // 3: no address
    if (failed == requestSend) return "Host Send Error.";
    if (failed == pause) return std::nullopt;  // a pause cannot fail
    // A refused receive limit leaves a select to wait (WaitReadableMs, not met here).
    if (failed <= static_cast<int>(reference.size()) &&
        reference[static_cast<std::size_t>(failed - 1)] == "Sockets.SetReceiveLimit") {
      return std::nullopt;
    }
    if (failed > replyWait && failed < ackSend) return "Read From Host Error.";
    if (failed == ackSend) return "Host ACK Send Error.";
    if (failed > eotWait && failed < close) return "Read EOT From Host Error.";
    return std::nullopt;  // a failed first connect is retried; close and stop cannot fail
  };

  const int runs = testing::SweepExchangeFaults<FakeNetwork>(
      [&](FakeNetwork& net, const FakeCalls& calls, int failed) {
        PlayPiecewiseHost(net.sockets);
        const Outcome outcome = RunExchange(net.Link(), 7000, kTextRequest, "10.0.0.1");
        const auto text = expectedText(failed);
        EXPECT_EQ(outcome.result, text ? 0 : 1);
        if (text) {
          EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, *text, kUntouched));
        }
        EXPECT_LE(calls.Count("Sockets.Close"), 1);
        EXPECT_TRUE(testing::ClosedAsTheOutcomeCalls(net.sockets, outcome.result));
      });
  EXPECT_EQ(runs, static_cast<int>(reference.size()));
}

}  // namespace
}  // namespace zepra::hostlink
