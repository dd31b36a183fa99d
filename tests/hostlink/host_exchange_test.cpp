// The host exchange: connecting, sending, waiting and the three receive modes, on fakes
// handed to it (scripted bytes, failures) and against loopback peers (real sockets).
#include "hostlink/host_exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exports/platform_host_link.h"
#include "tests/support/exchange_sweep.h"
#include "tests/support/fake_sockets.h"
#include "tests/support/loopback_peer.h"

namespace zepra::hostlink {
namespace {

using testing::FakeCalls;
using testing::FakeSockets;
using testing::LoopbackPeer;
namespace peer = testing::peer;

// The byte counts that the calls named `name` asked for, in order.
std::vector<int> AskedCounts(const FakeCalls& calls, std::string_view name) {
  // Takes the number after the first equals sign in the recorded detail. With no equals sign, npos
  // + 1 wraps to 0 and the whole detail is parsed.
  std::vector<int> counts;
  for (const auto& call : calls.calls()) {
    if (call.name == name)
      counts.push_back(std::stoi(call.detail.substr(call.detail.find('=') + 1)));
  }
  return counts;
}

using ReceiveFunction = bool (HostExchange::*)();
// The modes are held as member pointers, so one test body can run with each of them as a
// parameter.
constexpr ReceiveFunction ReceiveReply = &HostExchange::ReceiveReply;
constexpr ReceiveFunction ReceiveFrame = &HostExchange::ReceiveFrame;
constexpr ReceiveFunction ReceiveBlock = &HostExchange::ReceiveBlock;

std::string Received(const HostExchange& exchange) {
  const std::span<const unsigned char> message = exchange.Message();
  return std::string(message.begin(), message.end());
}

// A session opened on the fakes, handed to the exchange directly, and ended (and checked
// for balance) at the end of the test.
class FakeSessionTest : public testing::FakeNetworkTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(exchange.StartSocketLibrary());
    ASSERT_TRUE(exchange.OpenHostSession("10.1.2.3", 7000));
  }
  void TearDown() override {
    exchange.EndHostSession();
    FakeNetworkTest::TearDown();
  }
  // 1 with a message, 0 without.
  int Receive(ReceiveFunction receive) { return (exchange.*receive)() ? 1 : 0; }
  // Wait (as the exchanges do) and receive with `receive`; -1 when the wait is not ready.
  int WaitAndReceive(ReceiveFunction receive, int seconds = 15) {
    if (!exchange.WaitForHost(seconds)) return -1;
    return Receive(receive);
  }
  bool WaitForHost(int seconds) { return exchange.WaitForHost(seconds); }
  // What the next receive sees first: the bytes the exchange took behind its last message,
  // then those still queued.
  std::string Rest() const {
    const auto held = exchange.Held();
    return std::string(held.begin(), held.end()) + net.sockets.PendingBytes();
  }
  HostExchange exchange{net.Link(), SessionMessages::kText};
};

// ---- Receive modes: where a message ends -----------------------------------------------

struct EndCase {
  const char* name;
  ReceiveFunction receive;
  // Holds more than one message in most cases, to show that the receive leaves what follows the
  // first one.
  std::string peerBytes;
  std::string message;  // the first message; the rest must stay for the next receive
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class ReceiveEnds : public FakeSessionTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ReceiveEnds, MessageEndsAtItsEndByteAndTheRestStays) {
  const EndCase& c = GetParam();
  net.sockets.PeerSends(c.peerBytes);
  ASSERT_EQ(WaitAndReceive(c.receive), 1);
  EXPECT_EQ(Received(exchange), c.message);
  EXPECT_EQ(Rest(), c.peerBytes.substr(c.message.size()));
  for (std::size_t i = c.message.size(); i < net.host.receiveBuffer.size(); ++i) {
    ASSERT_EQ(net.host.receiveBuffer[i], 0) << "byte " << i;
  }
  // Queued whole, the message is taken with what follows it in one read.
  EXPECT_EQ(calls.Count("Sockets.Receive"), 1);
  EXPECT_TRUE(net.sockets.PendingBytes().empty());
}

TEST_P(ReceiveEnds, OneBytePerReadEndsAtTheSameByte) {
  const EndCase& c = GetParam();
  net.sockets.readCap = 1;
  net.sockets.PeerSends(c.peerBytes);
  ASSERT_EQ(WaitAndReceive(c.receive), 1);
  EXPECT_EQ(Received(exchange), c.message);
  EXPECT_EQ(Rest(), c.peerBytes.substr(c.message.size()));
  EXPECT_EQ(calls.Count("Sockets.Receive"), static_cast<int>(c.message.size()));
}

const std::string kEtx = "\x03", kEot = "\x04", kAckByte = "\x06";

// A reply ends at CR, LF, ETX or EOT, so the LF of a CR LF pair stays for the next receive. A
// frame takes two more bytes after ETX, unless one of them is itself an end byte: STX A ETX 0x06
// 0x41 ends at 0x06. CR does not end a frame. A block looks at no byte: of 1030 bytes it takes
// 1024, the 1000 and 24 more. Some literals are split because a hex escape would take a following
// A, B or digit as part of itself.
INSTANTIATE_TEST_SUITE_P(
    Modes, ReceiveEnds,
    ::testing::Values(EndCase{"ReplyCrThenLf", ReceiveReply, "AB\r\n", "AB\r"},
                      EndCase{"ReplyEtxThenEot", ReceiveReply, "R1" + kEtx + kEot, "R1" + kEtx},
                      EndCase{"ReplyLoneEot", ReceiveReply, kEot + kEot, kEot},
                      EndCase{"ReplyLf", ReceiveReply, "x\ny", "x\n"},
                      EndCase{"ReplyZeroBytesInside", ReceiveReply, std::string("a\0b\x03z", 5),
                              std::string("a\0b\x03", 4)},
                      EndCase{"FrameEtxAndTwoChecks", ReceiveFrame,
                              "\x02"
                              "AB" +
                                  kEtx +
                                  "\x31\x32"
                                  "Z",
                              "\x02"
                              "AB" +
                                  kEtx + "\x31\x32"},
                      EndCase{"FrameLoneAck", ReceiveFrame, kAckByte + "Q", kAckByte},
                      EndCase{"FrameCheckByteIsAck", ReceiveFrame,
                              "\x02"
                              "A" +
                                  kEtx + "\x06\x41",
                              "\x02"
                              "A" +
                                  kEtx + "\x06"},
                      EndCase{"FrameEtxSecond", ReceiveFrame,
                              "a" + kEtx +
                                  "bc"
                                  "d",
                              "a" + kEtx + "bc"},
                      EndCase{"FrameEtxFirst", ReceiveFrame,
                              kEtx + "bc"
                                     "d",
                              kEtx + "bc"},
                      EndCase{"FrameNak", ReceiveFrame, "\x15\x15", "\x15"},
                      EndCase{"FrameEnqAfterText", ReceiveFrame,
                              "ab\x05"
                              "c",
                              "ab\x05"},
                      EndCase{"FrameIgnoresCr", ReceiveFrame, "a\rb" + kEtx + "12",
                              "a\rb" + kEtx + "12"},
                      EndCase{"BlockIgnoresEndBytes", ReceiveBlock,
                              std::string(1000, '\x03') + std::string(30, 'b'),
                              std::string(1000, '\x03') + std::string(24, 'b')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeSessionTest, VariableReceivesStopAt1025BytesAndDropTheNext) {
  std::string bytes;
  for (int i = 0; i < 1100; ++i) bytes += static_cast<char>('A' + i % 26);
  for (auto receive : {ReceiveReply, ReceiveFrame}) {
    for (const bool inPieces : {false, true}) {
      if (inPieces) {  // pieces that cut across the limit
        for (std::size_t at = 0; at < bytes.size(); at += 300) {
          net.sockets.PeerSends(bytes.substr(at, 300));
        }
      } else {
        net.sockets.PeerSends(bytes);
      }
      ASSERT_EQ(WaitAndReceive(receive), 1);
      EXPECT_EQ(net.host.receiveLength, 1025);
      EXPECT_EQ(Received(exchange), bytes.substr(0, 1025));
      EXPECT_EQ(Rest(), bytes.substr(1026));  // byte 1026 is lost
      net.sockets.PeerSends("\r");
      ASSERT_EQ(WaitAndReceive(ReceiveReply), 1);  // clears what is left
    }
  }
}

TEST_F(FakeSessionTest, BlockOfExactly1024LeavesTheLastByteZero) {
  net.host.receiveBuffer.fill(0xEE);
  net.sockets.PeerSends(std::string(1025, 'k'));
  ASSERT_EQ(WaitAndReceive(ReceiveBlock, 30), 1);
  EXPECT_EQ(net.host.receiveLength, kBlockSize);
  EXPECT_EQ(net.host.receiveBuffer[1024], 0);
  EXPECT_EQ(Rest(), "k");
}

// ---- Retries, stalls and closes inside a message ----------------------------------------

TEST_F(FakeSessionTest, InterruptedAndWouldBlockReadsPauseAndTakeNoPosition) {
  net.sockets.ReadFails(platform::kWsaWouldBlock);  // before the first byte
  net.sockets.PeerSends("AB");
  net.sockets.ReadFails(platform::kWsaInterrupted);
  net.sockets.ReadFails(platform::kWsaWouldBlock);
  net.sockets.PeerSends("C\x03");
  ASSERT_EQ(WaitAndReceive(ReceiveReply), 1);
  EXPECT_EQ(Received(exchange), "ABC\x03");
  EXPECT_EQ(net.system.sleeps, (std::vector<std::uint32_t>{500, 500, 500}));
}

TEST_F(FakeSessionTest, BlockArrivesInShortReadsWithAWouldBlockInBetween) {
  net.sockets.PeerSends(std::string(600, 'p'));
  net.sockets.ReadFails(platform::kWsaWouldBlock);
  net.sockets.PeerSends(std::string(300, 'q'));
  net.sockets.PeerSends(std::string(130, 'r'));
  ASSERT_EQ(WaitAndReceive(ReceiveBlock, 30), 1);
  EXPECT_EQ(Received(exchange),
            std::string(600, 'p') + std::string(300, 'q') + std::string(124, 'r'));
  EXPECT_EQ(Rest(), std::string(6, 'r'));
  EXPECT_EQ(net.system.sleeps, std::vector<std::uint32_t>{500});
  // Each read asks for all the room behind what is held: a whole message and more at once.
  const std::vector<int> asked = AskedCounts(calls, "Sockets.Receive");
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_GT(asked[0], kReceiveBufferSize);
  EXPECT_EQ(asked[1], asked[0] - 600);
  EXPECT_EQ(asked[3], asked[0] - 900);
}

TEST_F(FakeSessionTest, OtherReadErrorsFailAndKeepThePreviousMessage) {
  net.sockets.PeerSends("OLD\r");
  ASSERT_EQ(WaitAndReceive(ReceiveReply), 1);
  net.sockets.PeerSends("NE");
  net.sockets.ReadFails(10054);
  EXPECT_EQ(WaitAndReceive(ReceiveReply), 0);
  EXPECT_EQ(Received(exchange), "OLD\r");
  EXPECT_EQ(net.sockets.OpenCount(), 0);
  EXPECT_TRUE(net.system.sleeps.empty());
}

// ---- One deadline per message ------------------------------------------------------------

struct DeadlineCase {
  const char* name;
  ReceiveFunction receive;
  // The limit for the whole message, given to the wait that precedes the receive.
  int seconds;
};

void PrintTo(const DeadlineCase& c, std::ostream* out) { *out << c.name; }

class MessageDeadline : public FakeSessionTest,
                        public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P(MessageDeadline, HostStoppingMidMessageFailsWhenTheLimitIsUsedUp) {
  const DeadlineCase& c = GetParam();
  net.sockets.PeerSends("HALF");
  const std::uint64_t start = net.system.nowMs;
  ASSERT_TRUE(WaitForHost(c.seconds));
  net.sockets.PeerPauses(3000);
  net.sockets.PeerSends("MORE");
  EXPECT_EQ(Receive(c.receive), 0);
  EXPECT_EQ(net.sockets.OpenCount(), 0) << "socket closed";
  // The first wait began the message; the later reads had what was left of its limit.
  const auto limitMs = static_cast<std::uint32_t>(c.seconds * 1000);
  EXPECT_EQ(net.sockets.receiveLimits, (std::vector<std::uint32_t>{limitMs, limitMs - 3000}));
  EXPECT_EQ(net.system.nowMs - start, limitMs);
}

TEST_P(MessageDeadline, TricklingHostFailsAtTheLimitOfTheWholeMessage) {
  const DeadlineCase& c = GetParam();
  // One byte a second, never an end: each byte on its own would be in time.
  net.sockets.PeerTrickles('t', 2 * c.seconds, 1000);
  const std::uint64_t start = net.system.nowMs;
  ASSERT_TRUE(WaitForHost(c.seconds));
  EXPECT_EQ(Receive(c.receive), 0);
  EXPECT_EQ(net.system.nowMs - start, static_cast<std::uint64_t>(c.seconds) * 1000);
  // The byte at 0 s and the one at the limit are both read: a limit of 5 seconds gives 6 reads.
  EXPECT_EQ(calls.Count("Sockets.Receive"), c.seconds + 1);  // bytes at 0 s .. the limit
  EXPECT_EQ(net.sockets.OpenCount(), 0);
}

TEST_P(MessageDeadline, RetriedReadsCountAgainstTheLimit) {
  const DeadlineCase& c = GetParam();
  net.sockets.PeerSends("R");
  // More failures than can be used up: at 500 ms each, a limit of 5 seconds allows 10 pauses, and
  // 20 failed reads are queued. The receive must therefore stop because of the time, not because
  // the failures end.
  for (int i = 0; i < 4 * c.seconds; ++i) net.sockets.ReadFails(platform::kWsaWouldBlock);
  const std::uint64_t start = net.system.nowMs;
  ASSERT_TRUE(WaitForHost(c.seconds));
  EXPECT_EQ(Receive(c.receive), 0);
  // Pauses of 500 ms until the limit is used up; then the receive gives up.
  EXPECT_EQ(net.system.sleeps, std::vector<std::uint32_t>(2 * c.seconds, 500));
  EXPECT_EQ(net.system.nowMs - start, static_cast<std::uint64_t>(c.seconds) * 1000);
  EXPECT_EQ(net.sockets.OpenCount(), 0);
}

TEST_P(MessageDeadline, HostInTimeAfterPausesGetsItsMessage) {
  const DeadlineCase& c = GetParam();
  const std::string message =
      c.receive == ReceiveBlock ? std::string(kBlockSize, 'b') : std::string("IN TIME\x04");
  const std::uint64_t pauseMs = static_cast<std::uint64_t>(c.seconds) * 1000 / 2 - 1;
  net.sockets.PeerSends(message.substr(0, 2));
  net.sockets.PeerPauses(pauseMs);
  net.sockets.PeerSends(message.substr(2, 3));
  net.sockets.PeerPauses(pauseMs);
  net.sockets.PeerSends(message.substr(5));
  ASSERT_TRUE(WaitForHost(c.seconds));
  ASSERT_EQ(Receive(c.receive), 1);
  EXPECT_EQ(Received(exchange), message);
}

// Replies appear twice because the same receive is used with two limits; the limit belongs to the
// wait, not to the mode.
INSTANTIATE_TEST_SUITE_P(Modes, MessageDeadline,
                         ::testing::Values(DeadlineCase{"Reply", ReceiveReply, 15},
                                           DeadlineCase{"Eot", ReceiveReply, 5},
                                           DeadlineCase{"Frame", ReceiveFrame, 30},
                                           DeadlineCase{"Block", ReceiveBlock, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeSessionTest, PeerClosingMidMessageFailsAndStoresNothing) {
  net.host.receiveBuffer.fill(0x55);
  net.host.receiveLength = 7;
  net.sockets.PeerSends(std::string(100, 'z'));
  net.sockets.PeerCloses();
  EXPECT_EQ(WaitAndReceive(ReceiveBlock, 30), 0);
  EXPECT_EQ(net.host.receiveLength, 7);
  EXPECT_EQ(net.host.receiveBuffer[0], 0x55);
  EXPECT_EQ(net.sockets.OpenCount(), 0);
}

TEST_F(FakeSessionTest, WaitOnAClosedSessionIsNotReadyWithoutTouchingTheSocket) {
  EXPECT_FALSE(exchange.SendText(""));
  const std::size_t before = calls.Names().size();
  EXPECT_FALSE(WaitForHost(30));
  EXPECT_EQ(calls.Names().size(), before);
  EXPECT_FALSE(exchange.ReceiveFrame());
}

TEST_F(FakeSessionTest, WaitAsksForTheGivenSecondsAndAnswersNotReadyAtOnce) {
  EXPECT_FALSE(WaitForHost(15));
  EXPECT_FALSE(WaitForHost(5));
  // A limit the system refuses leaves a select to wait; a failed one is not ready either.
  calls.FailNamed("Sockets.SetReceiveLimit");
  calls.FailNamed("Sockets.WaitReadableMs");
  net.sockets.PeerSends("x");
  EXPECT_FALSE(WaitForHost(30));
  EXPECT_EQ(net.sockets.receiveLimits, (std::vector<std::uint32_t>{15000, 5000, 30000}));
  EXPECT_EQ(net.sockets.waitMs, std::vector<std::uint32_t>{30000});
  EXPECT_EQ(net.sockets.OpenCount(), 1);  // a wait closes nothing
}

// ---- Sends ---------------------------------------------------------------------------

TEST_F(FakeSessionTest, SendTextSendsTheBytesBeforeTheZeroInOneCall) {
  EXPECT_TRUE(exchange.SendText("1234\x06"));
  const unsigned char block[3] = {0x41, 0x00, 0x42};
  EXPECT_TRUE(exchange.SendBlock(block));
  EXPECT_EQ(net.sockets.sent, (std::vector<std::string>{"1234\x06", std::string("A\0B", 3)}));
}

TEST_F(FakeSessionTest, EmptyTextIsNotSentAndClosesTheSocket) {
  // Nothing to send is treated as a failed send, with the same result for the session: the socket
  // is closed and later calls fail.
  EXPECT_FALSE(exchange.SendText(""));
  EXPECT_TRUE(net.sockets.sent.empty());
  EXPECT_EQ(calls.Count("Sockets.Send"), 0);
  EXPECT_EQ(net.sockets.OpenCount(), 0);
}

TEST_F(FakeSessionTest, PartialOrFailedSendClosesTheSocket) {
  // Three of six bytes accepted is a failure, and the remaining three are not sent in a second
  // call. The count stays at 1 because the later text is refused before it reaches the socket.
  net.sockets.AcceptOnly(3);
  EXPECT_FALSE(exchange.SendText("ABCDEF"));
  EXPECT_EQ(net.sockets.OpenCount(), 0);
  EXPECT_FALSE(exchange.SendText("again"));  // the closed socket is not used again
  EXPECT_EQ(calls.Count("Sockets.Send"), 1);
}

// ---- Connecting and ending -----------------------------------------------------------

// Each test opens (or fails to open) a session itself; at its end the session has ended.
class HostSessionOpen : public testing::FakeNetworkTest {
 protected:
  HostExchange exchange{net.Link(), SessionMessages::kText};
};

TEST_F(HostSessionOpen, SecondAttemptFollowsAFailedFirstAtOnce) {
  calls.FailNamed("Sockets.Connect");
  ASSERT_TRUE(exchange.StartSocketLibrary());
  // The port is cut to 16 bits, so 65536 + 4321 connects to 4321. The list of calls shows that the
  // second attempt uses the same socket and address, with no pause in between, and that there is
  // one close for the one open.
  EXPECT_TRUE(exchange.OpenHostSession("127.0.0.1", 0x10000 + 4321));
  EXPECT_EQ(net.sockets.connectPorts, (std::vector<std::uint16_t>{4321, 4321}));
  EXPECT_TRUE(net.system.sleeps.empty());
  exchange.EndHostSession();
  EXPECT_TRUE(net.sockets.Balanced());
  EXPECT_EQ(calls.Names(),
            (std::vector<std::string>{"Sockets.StartLibrary", "Sockets.OpenStream",
                                      "Sockets.ParseIpv4", "Sockets.Connect", "Sockets.Connect",
                                      "Sockets.Close", "Sockets.StopLibrary"}));
}

TEST_F(HostSessionOpen, BothAttemptsFailingCloseTheSocketOnce) {
  calls.FailNamed("Sockets.Connect", 2);
  ASSERT_TRUE(exchange.StartSocketLibrary());
  EXPECT_FALSE(exchange.OpenHostSession("127.0.0.1", 80));
  EXPECT_NE(net.host.session, platform::kNoSocket);  // the closed handle, until the end
  EXPECT_EQ(net.sockets.OpenCount(), 0);
  exchange.EndHostSession();
  EXPECT_EQ(net.host.session, platform::kNoSocket);
  EXPECT_TRUE(net.sockets.Balanced());
}

TEST_F(HostSessionOpen, NoSocketLeavesHostSessionAtMinusOne) {
  calls.FailNamed("Sockets.OpenStream");
  ASSERT_TRUE(exchange.StartSocketLibrary());
  EXPECT_FALSE(exchange.OpenHostSession("127.0.0.1", 80));
  EXPECT_EQ(net.host.session, platform::kNoSocket);
  exchange.EndHostSession();
  EXPECT_EQ(calls.Count("Sockets.Close"), 0);
  EXPECT_TRUE(net.sockets.Balanced());
}

TEST_F(HostSessionOpen, FailedStartIsReported) {
  calls.FailNamed("Sockets.StartLibrary");
  net.host.session = 1234;
  EXPECT_FALSE(exchange.StartSocketLibrary());
  EXPECT_EQ(net.host.session, platform::kNoSocket);
  EXPECT_EQ(net.sockets.starts, 0);
}

// ---- How the session's socket is closed -----------------------------------------------

struct CloseCase {
  const char* name;
  // What the session does between its open and its end.
  std::function<void(HostExchange&, FakeSockets&)> run;
  bool reset;  // closed with linger on and 0 seconds, else normally
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class SessionClose : public HostSessionOpen, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SessionClose, ResetOnlyWhenSomethingWasSentAndTheExchangeDidNotComplete) {
  ASSERT_TRUE(exchange.StartSocketLibrary());
  ASSERT_TRUE(exchange.OpenHostSession("10.1.2.3", 7000));
  GetParam().run(exchange, net.sockets);
  exchange.EndHostSession();
  EXPECT_EQ(net.sockets.resets, GetParam().reset ? 1 : 0);
  const std::vector<std::string> names = calls.Names();
  const auto linger = std::find(names.begin(), names.end(), "Sockets.SetLinger");
  EXPECT_EQ(linger != names.end(), GetParam().reset);
  if (linger != names.end()) {
    EXPECT_EQ(*(linger + 1), "Sockets.Close");  // right before it
  }
}

// A request sent, then a reply and the EOT received from what the host sends in one piece,
// and the exchange completed.
std::function<void(HostExchange&, FakeSockets&)> ReplyAndEotCompleted(std::string hostBytes) {
  return [hostBytes](HostExchange& exchange, FakeSockets& sockets) {
    EXPECT_TRUE(exchange.SendText("request"));
    sockets.PeerSends(hostBytes);
    ASSERT_TRUE(exchange.WaitForHost(15));
    EXPECT_TRUE(exchange.ReceiveReply());
    ASSERT_TRUE(exchange.WaitForHost(5));
    EXPECT_TRUE(exchange.ReceiveReply());
    exchange.MarkCompleted();
  };
}

const CloseCase kCloseCases[] = {
    {"NothingSent", [](HostExchange&, FakeSockets&) {}, false},
    {"EmptyTextNotSent",
     [](HostExchange& exchange, FakeSockets&) { EXPECT_FALSE(exchange.SendText("")); }, false},
    {"SentAndCompleted",
     [](HostExchange& exchange, FakeSockets&) {
       EXPECT_TRUE(exchange.SendText("request"));
       exchange.MarkCompleted();
     },
     false},
    {"SentThenNoAnswer",
     [](HostExchange& exchange, FakeSockets&) {
       EXPECT_TRUE(exchange.SendText("request"));
       EXPECT_FALSE(exchange.WaitForHost(15));
     },
     true},
    {"PartOfTheRequestSent",
     [](HostExchange& exchange, FakeSockets& sockets) {
       sockets.AcceptOnly(3);
       EXPECT_FALSE(exchange.SendText("request"));
     },
     true},
    // The system resets a connection closed with bytes unread: the session resets one
    // closed with bytes it took behind the last message, so the host sees the same.
    {"CompletedWithBytesTakenAndNotReceived", ReplyAndEotCompleted("OK\x03\x04more"), true},
    {"CompletedWithEveryByteReceived", ReplyAndEotCompleted("OK\x03\x04"), false},
    {"ReceiveFailedAfterASend",
     [](HostExchange& exchange, FakeSockets& sockets) {
       EXPECT_TRUE(exchange.SendText("request"));
       sockets.PeerSends("par");
       sockets.PeerCloses();
       ASSERT_TRUE(exchange.WaitForHost(15));
       EXPECT_FALSE(exchange.ReceiveReply());
       // Reset at the failed receive's own close.
       EXPECT_EQ(sockets.resets, 1);
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Ends, SessionClose, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostSessionOpen, LingerThatCannotBeSetLeavesANormalClose) {
  calls.FailNamed("Sockets.SetLinger");
  ASSERT_TRUE(exchange.StartSocketLibrary());
  ASSERT_TRUE(exchange.OpenHostSession("10.1.2.3", 7000));
  EXPECT_TRUE(exchange.SendText("request"));
  exchange.EndHostSession();
  EXPECT_EQ(calls.Count("Sockets.SetLinger"), 1);
  EXPECT_EQ(net.sockets.resets, 0);
  EXPECT_EQ(net.sockets.OpenCount(), 0);
}

// ---- Real sockets on 127.0.0.1 ---------------------------------------------------------

TEST(HostSessionLoopback, RepliesAndFramesAcrossPieces) {
  LoopbackPeer host({peer::Expect(4), peer::Send("AB\r"), peer::Pause(50),
                     peer::Send("\n\x02Z\x03"), peer::Pause(50), peer::Send("\x7F\x01"),
                     peer::Expect(1), peer::ExpectClosed()});
  HostExchange exchange(exports::PlatformHostLink(), SessionMessages::kText);
  ASSERT_TRUE(exchange.StartSocketLibrary());
  ASSERT_TRUE(exchange.OpenHostSession(LoopbackPeer::kAddress, host.port()));
  ASSERT_TRUE(exchange.SendText("REQ1"));
  ASSERT_TRUE(exchange.WaitForHost(5));
  ASSERT_TRUE(exchange.ReceiveReply());
  EXPECT_EQ(Received(exchange), "AB\r");
  ASSERT_TRUE(exchange.WaitForHost(5));
  ASSERT_TRUE(exchange.ReceiveReply());
  EXPECT_EQ(Received(exchange), "\n");
  ASSERT_TRUE(exchange.WaitForHost(5));
  ASSERT_TRUE(exchange.ReceiveFrame());
  EXPECT_EQ(Received(exchange), "\x02Z\x03\x7F\x01");
  ASSERT_TRUE(exchange.SendText("\x06"));
  exchange.EndHostSession();
  EXPECT_TRUE(host.Finish());
  EXPECT_EQ(host.received, (std::vector<std::string>{"REQ1", "\x06"}));
}

TEST(HostSessionLoopback, BlockInPiecesAndAPeerThatClosesMidBlock) {
  const std::string first(700, 'a'), second(324, 'b');
  LoopbackPeer host({peer::Send(first), peer::Pause(100), peer::Send(second),
                     peer::Send("short"), peer::Close()});
  HostExchange exchange(exports::PlatformHostLink(), SessionMessages::kText);
  ASSERT_TRUE(exchange.StartSocketLibrary());
  ASSERT_TRUE(exchange.OpenHostSession(LoopbackPeer::kAddress, host.port()));
  ASSERT_TRUE(exchange.WaitForHost(5));
  ASSERT_TRUE(exchange.ReceiveBlock());
  EXPECT_EQ(Received(exchange), first + second);
  ASSERT_TRUE(exchange.WaitForHost(5));
  EXPECT_FALSE(exchange.ReceiveBlock());  // five bytes, then the close
  EXPECT_EQ(Received(exchange), first + second);
  EXPECT_FALSE(exchange.WaitForHost(5));  // closed: not ready, at once
  exchange.EndHostSession();
  EXPECT_TRUE(host.Finish());
}

TEST(HostSessionLoopback, NoListenerOrNoAddressFailsTheOpen) {
  for (const char* address : {"127.0.0.1", "not-an-address"}) {
    HostExchange exchange(exports::PlatformHostLink(), SessionMessages::kText);
    ASSERT_TRUE(exchange.StartSocketLibrary());
    EXPECT_FALSE(exchange.OpenHostSession(address, LoopbackPeer::RefusingPort())) << address;
    exchange.EndHostSession();
    EXPECT_EQ(exports::ProcessHostState().session, platform::kNoSocket);
  }
}

}  // namespace
}  // namespace zepra::hostlink
