// The framed exchange: ENQ, the framed request, ACK or NAK with three retries in all,
// against loopback hosts, on the fake platform, and under a fault sweep.
#include "hostlink/framed_exchange.h"

#include <gtest/gtest.h>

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

// Fills the reply buffer before a run, so bytes the library did not write can be told from those
// it did.
constexpr char kUntouched = 'u';
const std::string kEnqText = "\x05", kAckText = "\x06", kNakText = "\x15";

// CRC-16/XMODEM, bit by bit: a reference independent of the library's table.
std::uint16_t Crc(const std::string& bytes) {
  // The register starts at 0, so an empty input gives 0; the one-byte request test relies on that.
  // For the single byte 0x01 the register is 0x0100, seven shifts make it 0x8000, and the eighth
  // drops the top bit and leaves 0x1021.
  std::uint16_t crc = 0;
  for (const char c : bytes) {
    // The cast through unsigned char keeps a byte of 0x80 or more from being sign-extended into
    // the upper bits.
    crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// High byte first: 0xBF4B goes out as 0xBF, then 0x4B.
std::string CheckBytes(std::uint16_t check) {
  return {static_cast<char>(check >> 8), static_cast<char>(check & 0xFF)};
}

// The frame the library must send for `request`: the text, then the check of its bytes
// from the second on.
std::string RequestFrame(const std::string& request) {
  // The first byte of the request is left out of the check. The request must not be empty, since
  // substr(1) would throw.
  return request + CheckBytes(Crc(request.substr(1)));
}

// Bytes that end a framed message wherever they stand, even in the place of a check byte. Replies
// built here must avoid them unless an early end is the point of the test.
bool IsEndByte(char c) {
  return c == '\x04' || c == '\x05' || c == '\x06' || c == '\x0A' || c == '\x15';
}

// A host reply: STX, body, ETX, check of body and ETX. `good` false spoils the check.
std::string ReplyFrame(const std::string& body, bool good = true) {
  // STX is left out of the check, ETX is in it. Spoiling flips the lowest bit of both check bytes:
  // 0xBF4B becomes 0xBE4A, which still holds no end byte, so a bad reply has the same length as a
  // good one and fails by its check alone.
  std::uint16_t check = Crc(body + "\x03");
  if (!good) check = static_cast<std::uint16_t>(check ^ 0x0101);
  return "\x02" + body + "\x03" + CheckBytes(check);  // the bodies used keep clear of end bytes
}

const std::string kRequest = "A0123456789 framed request";
const std::string kReplyBody = "REPLY 01 OK";  // its check 0xBF4B holds no end byte

struct Outcome {
  int result;
  std::string reply;
};

// On the link handed in: a test's fakes with their own host state.
Outcome RunExchange(HostLink link, int port, const std::string& request,
                    const char* address = "127.0.0.1") {
  std::string reply(1100, kUntouched);
  const int result = exports::RunFramed(link, address, port, request.c_str(), reply.data());
  return {result, reply};
}

// On the platform as the exports hand it in: the loopback hosts' real sockets.
Outcome RunExchange(int port, const std::string& request, const char* address = "127.0.0.1") {
  return RunExchange(exports::PlatformHostLink(), port, request, address);
}

// Repeat and Join build the host's script from parts, so that a case can state its number of
// rounds as a number.
std::vector<PeerStep> Repeat(int times, std::vector<PeerStep> steps) {
  std::vector<PeerStep> all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), steps.begin(), steps.end());
  return all;
}

std::vector<PeerStep> Join(std::initializer_list<std::vector<PeerStep>> parts) {
  std::vector<PeerStep> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The two extra bytes are the check: 26 characters make a frame of 28. The initializer reads
// kRequest, so it has to stay below it; constants in one file are initialized from top to bottom.
const int kFrameSize = static_cast<int>(kRequest.size()) + 2;

// ---- Against a loopback host ----------------------------------------------------------

struct RetryCase {
  const char* name;
  // The test puts the ENQ in front, so a script starts with the wait for the first frame.
  std::vector<PeerStep> script;  // after the ENQ
  int result;
  std::string replyStart;
  // One entry for each Expect step of the script, in order.
  std::vector<std::string> received;  // what the host must have got
};

void PrintTo(const RetryCase& c, std::ostream* out) { *out << c.name; }

class FramedRetries : public ::testing::TestWithParam<RetryCase> {};

TEST_P(FramedRetries, EndAsTheRetryCountSays) {
  const RetryCase& c = GetParam();
  LoopbackPeer host(Join({{peer::Send(kEnqText)}, c.script}));
  const Outcome outcome = RunExchange(host.port(), kRequest);
  EXPECT_EQ(outcome.result, c.result);
  EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, c.replyStart, kUntouched));
  EXPECT_EQ(exports::ProcessHostState().session, platform::kNoSocket);
  ASSERT_TRUE(host.Finish());
  EXPECT_EQ(host.received, c.received);
}

// These need kRequest and kReplyBody to be initialized already, so they must stay below them.
const std::string kFrame = RequestFrame(kRequest);
const std::string kGood = ReplyFrame(kReplyBody);
const std::string kBad = ReplyFrame(kReplyBody, false);

// NAKs from the host and replies with a bad check use up one shared count. Three failures of
// either kind may be followed by success; the fourth ends the exchange with result 0, and the last
// kind of failure picks between the two texts, which differ only in letter case. A NAK makes the
// library send the frame again, a bad reply makes it send a NAK. The fourth bad reply gets no NAK:
// the host sees the connection close.
INSTANTIATE_TEST_SUITE_P(
    Hosts, FramedRetries,
    ::testing::Values(
        RetryCase{"GoodReplyAtOnce",
                  {peer::Expect(kFrameSize), peer::Send(kGood), peer::Expect(1),
                   peer::ExpectClosed()},
                  1,
                  kGood,
                  {kFrame, kAckText}},
        RetryCase{"ThreeNaksThenAGoodReply",
                  Join({Repeat(3, {peer::Expect(kFrameSize), peer::Send(kNakText)}),
                        {peer::Expect(kFrameSize), peer::Send(kGood), peer::Expect(1),
                         peer::ExpectClosed()}}),
                  1,
                  kGood,
                  {kFrame, kFrame, kFrame, kFrame, kAckText}},
        RetryCase{"FourNaks",
                  Join({Repeat(4, {peer::Expect(kFrameSize), peer::Send(kNakText)}),
                        {peer::ExpectClosed()}}),
                  0,
                  "CRC CHECK ERROR",
                  {kFrame, kFrame, kFrame, kFrame}},
        RetryCase{"FourBadReplies",
                  Join({{peer::Expect(kFrameSize)},
                        Repeat(3, {peer::Send(kBad), peer::Expect(1)}),
                        {peer::Send(kBad), peer::ExpectClosed()}}),
                  0,
                  "CRC Check ERROR",
                  {kFrame, kNakText, kNakText, kNakText}},
        RetryCase{"OneNakTwoBadRepliesThenAGoodOne",
                  {peer::Expect(kFrameSize), peer::Send(kNakText), peer::Expect(kFrameSize),
                   peer::Send(kBad), peer::Expect(1), peer::Send(kBad), peer::Expect(1),
                   peer::Send(kGood), peer::Expect(1), peer::ExpectClosed()},
                  1,
                  kGood,
                  {kFrame, kFrame, kNakText, kNakText, kAckText}},
        RetryCase{"NakAfterOurNakSendsTheFrameAgain",
                  {peer::Expect(kFrameSize), peer::Send(kBad), peer::Expect(1),
                   peer::Send(kNakText), peer::Expect(kFrameSize), peer::Send(kGood),
                   peer::Expect(1), peer::ExpectClosed()},
                  1,
                  kGood,
                  {kFrame, kNakText, kFrame, kAckText}},
        RetryCase{"LoneAckCountsAsAFailedCheck",
                  {peer::Expect(kFrameSize), peer::Send(kAckText), peer::Expect(1),
                   peer::Send(kGood), peer::Expect(1), peer::ExpectClosed()},
                  1,
                  kGood,
                  {kFrame, kNakText, kAckText}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FramedLoopback, FirstMessageMustBeginWithEnq) {
  // The second opening does contain an ENQ, but the line feed before it already ends the first
  // message, so the message that is examined is the line feed alone. Nothing is sent to the host
  // in either case.
  for (const std::string& opening : {kGood, std::string("\n") + kEnqText}) {
    LoopbackPeer host({peer::Send(opening), peer::ExpectClosed()});
    const Outcome outcome = RunExchange(host.port(), kRequest);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, "WAIT ENQ ERROR", kUntouched));
    EXPECT_TRUE(host.Finish());
  }
}

TEST(FramedLoopback, OneByteRequestCarriesAZeroCheck) {
  LoopbackPeer host({peer::Send(kEnqText), peer::Expect(3), peer::Send(kGood), peer::Expect(1),
                     peer::ExpectClosed()});
  EXPECT_EQ(RunExchange(host.port(), "Z").result, 1);
  ASSERT_TRUE(host.Finish());
  // With the first byte left out, the check is taken over nothing and is 0. The frame is Z and two
  // zero bytes; the explicit length 3 keeps those zeros in the expected string.
  EXPECT_EQ(host.received[0], std::string("Z\0\0", 3));
}

// A frame sent as zero-terminated text would be cut at a zero check byte. The loops look for two
// printable characters whose check has a zero in either half; the X in front does not enter the
// check. The host then expects 3 + 2 = 5 bytes.
TEST(FramedLoopback, ZeroByteInTheRequestCheckIsSent) {
  std::string request;
  // The test on request.empty() ends the outer loop after the inner break, so the first match is
  // kept.
  for (char c = '!'; c <= '~' && request.empty(); ++c) {
    for (char d = '!'; d <= '~'; ++d) {
      const std::uint16_t check = Crc(std::string{c, d});
      if ((check & 0xFF) == 0 || (check >> 8) == 0) {
        request = std::string{'X', c, d};
        break;
      }
    }
  }
  ASSERT_FALSE(request.empty());
  LoopbackPeer host({peer::Send(kEnqText), peer::Expect(5), peer::Send(kGood), peer::Expect(1),
                     peer::ExpectClosed()});
  EXPECT_EQ(RunExchange(host.port(), request).result, 1);
  ASSERT_TRUE(host.Finish());
  EXPECT_EQ(host.received[0], RequestFrame(request));
}

TEST(FramedLoopback, CheckByteThatEndsTheMessageEarly) {
  // A reply whose first check byte is ACK: the receive stops there, the check fails, the
  // second check byte begins the next message (which then fails too), the third try
  // is clean.
  std::string body;
  for (int i = 0; body.empty(); ++i) {
    const std::string candidate = "B" + std::to_string(i);
    const std::string check = CheckBytes(Crc(candidate + "\x03"));
    // The second check byte must not be an end byte, or the leftover would be a message of its own
    // and cost one more try. It must not be ETX either, since the receive would then take just two
    // more bytes after it.
    if (check[0] == '\x06' && !IsEndByte(check[1]) && check[1] != '\x03') body = candidate;
  }
  const std::string cut = "\x02" + body + "\x03" + CheckBytes(Crc(body + "\x03"));
  // The second message is the leftover check byte and the first good reply joined together, so
  // that reply is lost and a second one is needed. Two failures stay within the three that are
  // allowed.
  LoopbackPeer host({peer::Send(kEnqText), peer::Expect(kFrameSize), peer::Send(cut),
                     peer::Expect(1), peer::Send(kGood), peer::Expect(1), peer::Send(kGood),
                     peer::Expect(1), peer::ExpectClosed()});
  const Outcome outcome = RunExchange(host.port(), kRequest);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, kGood, kUntouched));
  ASSERT_TRUE(host.Finish());
  EXPECT_EQ(host.received, (std::vector<std::string>{kFrame, kNakText, kNakText, kAckText}));
}

// The refused connection is reported with the open text, not with a send or wait error, since no
// session came about.
TEST(FramedLoopback, NoListenerIsAnOpenFailure) {
  const Outcome outcome = RunExchange(LoopbackPeer::RefusingPort(), kRequest);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, "Open Socket Error", kUntouched));
}

// ---- On the fake platform ---------------------------------------------------------------

class FramedFake : public testing::FakeNetworkTest {
 protected:
  Outcome RunFake(const std::string& request = kRequest) {
    return RunExchange(net.Link(), 7000, request, "10.0.0.1");
  }
};

// The limit is 1022 characters, because two check bytes have to fit into a message of 1024. A
// request of 1023 is refused before even the socket library is started.
TEST_F(FramedFake, EmptyOrOverlongRequestIsRefusedBeforeAnyCall) {
  for (const std::string& request : {std::string(), std::string(1023, 'q')}) {
    const Outcome outcome = RunFake(request);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, "Host Send Error", kUntouched));
  }
  EXPECT_TRUE(calls.calls().empty());
}

TEST_F(FramedFake, MissingArguments) {
  std::string reply(64, kUntouched);
  EXPECT_EQ(exports::RunFramed(net.Link(), "10.0.0.1", 7000, nullptr, reply.data()), 0);
  EXPECT_EQ(reply.substr(0, 15), "Host Send Error");
  EXPECT_EQ(exports::RunFramed(net.Link(), "10.0.0.1", 7000, kRequest.c_str(), nullptr), 0);
  EXPECT_TRUE(calls.calls().empty());
  EXPECT_EQ(exports::RunFramed(net.Link(), nullptr, 7000, kRequest.c_str(), reply.data()), 0);
  EXPECT_EQ(reply.substr(0, 17), "Open Socket Error");
}

TEST_F(FramedFake, LongestRequestFillsTheWholeMessage) {
  const std::string request(1022, 'L');
  // The ENQ and the reply are queued together. The first receive must stop at the ENQ, or the
  // reply would be swallowed with it.
  net.sockets.PeerSends(kEnqText + kGood);
  EXPECT_EQ(RunFake(request).result, 1);
  ASSERT_EQ(net.sockets.sent.size(), 2u);
  EXPECT_EQ(net.sockets.sent[0], RequestFrame(request));
  EXPECT_EQ(net.sockets.sent[0].size(), 1024u);
}

TEST_F(FramedFake, NoEnqWithinThirtySeconds) {
  const Outcome outcome = RunFake();
  EXPECT_TRUE(
      testing::WrittenThenUntouched(outcome.reply, "wReadFromHost TimeOut", kUntouched));
  EXPECT_EQ(net.sockets.receiveLimits, std::vector<std::uint32_t>{30000});
}

TEST_F(FramedFake, NoReplyWithinThirtySeconds) {
  net.sockets.PeerSends(kEnqText);
  const Outcome outcome = RunFake();
  EXPECT_TRUE(outcome.reply.starts_with("wReadFromHost TimeOut"));
  // Both waits 30 s: the socket's receive limit is set once for both.
  EXPECT_EQ(net.sockets.receiveLimits, std::vector<std::uint32_t>{30000});
  EXPECT_EQ(calls.Count("Sockets.Receive"), 2);
}

TEST_F(FramedFake, FailedStartAndFailedConnections) {
  // A start that failed must not be matched by a stop, so the count stays 0. In the second run the
  // library did start; both connection attempts fail and the one stop follows.
  calls.FailNamed("Sockets.StartLibrary");
  EXPECT_TRUE(testing::WrittenThenUntouched(RunFake().reply, "Socket Start Error", kUntouched));
  EXPECT_EQ(net.sockets.stops, 0);
  calls.FailNamed("Sockets.Connect", 2);
  EXPECT_TRUE(testing::WrittenThenUntouched(RunFake().reply, "Open Socket Error", kUntouched));
  EXPECT_EQ(net.sockets.stops, 1);
}

TEST_F(FramedFake, PartialSendOfTheFrame) {
  net.sockets.PeerSends(kEnqText + kGood);
  // One byte short of the frame counts as a failed send; the rest is not sent later.
  net.sockets.AcceptOnly(kFrameSize - 1);
  EXPECT_TRUE(testing::WrittenThenUntouched(RunFake().reply, "Host Send Error", kUntouched));
}

TEST_F(FramedFake, FailedReceives) {
  // The place of the failure picks the text: in the first run the ENQ has arrived and the reply
  // breaks off, in the second the read fails before an ENQ.
  net.sockets.PeerSends(kEnqText + "\x02RE");
  net.sockets.ReadFails(10054);
  EXPECT_TRUE(testing::WrittenThenUntouched(RunFake().reply, "RECV_DATA ERROR", kUntouched));
  net.sockets.ReadFails(10054);
  EXPECT_TRUE(testing::WrittenThenUntouched(RunFake().reply, "WAIT ENQ ERROR", kUntouched));
}

TEST_F(FramedFake, FailedNakSendEndsInATimeout) {
  net.sockets.PeerSends(kEnqText + kBad + kGood);
  // The result of sending a NAK is not examined. The failed send closes the socket, so the next
  // wait is not ready and the timeout text results, although a good reply is queued. The two sends
  // are the frame and the NAK.
  calls.FailNamed("Sockets.Send", 1, 1);  // the frame goes, the NAK does not
  const Outcome outcome = RunFake();
  EXPECT_TRUE(outcome.reply.starts_with("wReadFromHost TimeOut"));
  EXPECT_EQ(calls.Count("Sockets.Send"), 2);
}

TEST_F(FramedFake, SuccessCopiesExactlyTheReplyAndSendsAck) {
  net.sockets.PeerSends(kEnqText + kGood + "left");
  const Outcome outcome = RunFake();
  EXPECT_EQ(outcome.result, 1);
  EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, kGood, kUntouched));
  EXPECT_EQ(net.sockets.sent, (std::vector<std::string>{kFrame, kAckText}));
  // One receive took all, and no EOT is awaited. The bytes behind the reply were never
  // received: the close resets the connection, as the system does with bytes unread.
  EXPECT_EQ(calls.Count("Sockets.Receive"), 1);
  EXPECT_EQ(net.sockets.resets, 1);
}

// A host that trickles its bytes in time each, but not the whole message.
TEST(FramedDeadline, TricklingHostFailsWhenTheMessagesLimitHasPassed) {
  const struct {
    const char* name;
    std::string before;  // whole messages first
    std::string text;
  } cases[] = {{"first message", "", "WAIT ENQ ERROR"}, {"reply", kEnqText, "RECV_DATA ERROR"}};
  for (const auto& c : cases) {
    FakeCalls calls;
    FakeNetwork net(calls);
    net.sockets.PeerSends(c.before);
    net.sockets.PeerTrickles('~', 80, 900);
    const std::uint64_t start = net.system.nowMs;
    const Outcome outcome = RunExchange(net.Link(), 7000, kRequest, "10.0.0.1");
    EXPECT_EQ(outcome.result, 0) << c.name;
    EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, c.text, kUntouched)) << c.name;
    // One byte every 0.9 s would pass any limit per byte; the message's own 30 s end it.
    EXPECT_EQ(net.system.nowMs - start, 30000u) << c.name;
    EXPECT_TRUE(net.sockets.Balanced()) << c.name;
  }
}

// A host whose ENQ comes alone and whose reply comes in two pieces with a read in between
// that would block: the run meets every socket call of the link.
void PlayPiecewiseHost(testing::FakeSockets& sockets) {
  // The order matters: the ENQ ends the first receive, five bytes start the reply, the blocked
  // read forces a pause, and the rest completes the reply.
  sockets.PeerSends(kEnqText);
  sockets.PeerSends(kGood.substr(0, 5));
  sockets.ReadFails(platform::kWsaWouldBlock);
  sockets.PeerSends(kGood.substr(5));
}

TEST(FramedFaults, EveryFailedCallEndsTheSessionWithTheRightText) {
  const std::vector<std::string> reference =
      testing::ReferenceCalls<FakeNetwork>([](FakeNetwork& net) {
        PlayPiecewiseHost(net.sockets);
        ASSERT_EQ(RunExchange(net.Link(), 7000, kRequest, "10.0.0.1").result, 1);
      });
  ASSERT_TRUE(testing::MetEveryCall(
      reference, {"Sockets.SetReceiveLimit", "Sockets.Receive", "System.Sleep"}));
  auto indexOf = [&](std::string_view name, int occurrence) {
    return testing::CallNumberOf(reference, name, occurrence);
  };
  // The wait for the ENQ sets the receive limit, which the wait for the reply keeps.
  const int enqWait = indexOf("Sockets.SetReceiveLimit", 0);
  const int frameSend = indexOf("Sockets.Send", 0), ackSend = indexOf("Sockets.Send", 1);
  const int pause = indexOf("System.Sleep", 0);

  auto expectedText = [&](int failed) -> std::optional<std::string> {
    if (failed == 1) return "Socket Start Error";
    if (failed == 2 || failed == 3) return "Open Socket Error";
    // A refused receive limit leaves a select to wait (WaitReadableMs, not met here).
    if (failed <= static_cast<int>(reference.size()) &&
        reference[static_cast<std::size_t>(failed - 1)] == "Sockets.SetReceiveLimit") {
      return std::nullopt;
    }
    if (failed > enqWait && failed < frameSend) return "WAIT ENQ ERROR";
    if (failed == frameSend) return "Host Send Error";
    if (failed == pause) return std::nullopt;  // a pause cannot fail
    if (failed > frameSend && failed < ackSend) return "RECV_DATA ERROR";
    return std::nullopt;  // a retried connect, the unexamined ACK send, close and stop
  };

  const int runs = testing::SweepExchangeFaults<FakeNetwork>(
      [&](FakeNetwork& net, const FakeCalls&, int failed) {
        PlayPiecewiseHost(net.sockets);
        const Outcome outcome = RunExchange(net.Link(), 7000, kRequest, "10.0.0.1");
        const auto text = expectedText(failed);
        EXPECT_EQ(outcome.result, text ? 0 : 1);
        if (text) {
          EXPECT_TRUE(testing::WrittenThenUntouched(outcome.reply, *text, kUntouched));
        }
        EXPECT_TRUE(testing::ClosedAsTheOutcomeCalls(net.sockets, outcome.result));
      });
  EXPECT_EQ(runs, static_cast<int>(reference.size()));
}

}  // namespace
}  // namespace zepra::hostlink
