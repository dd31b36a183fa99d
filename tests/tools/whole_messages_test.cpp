// The simulator and the tap log a message whole, masked as one, however the library's side
// cut it into pieces and pauses; the simulator answers only a whole request; a message
// without an end is kept and logged only up to its protocol's limit, while the tap still
// relays every byte of it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "zepra.h"

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "tests/tools/running_host.h"
#include "tools/common/deadline.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

const std::string kRequest = "1200TERM0001 4111111111111111 000000012000\x03";
constexpr auto kPause = std::chrono::milliseconds(350);  // longer than any gap once allowed

host::HostOptions Approval(TranscriptFormat format) {
  host::HostOptions options;
  options.approvalPort = 0;
  options.transcriptFormat = format;
  return options;
}

// Sends the request in three pieces with pauses between; whether the host answered before
// its last piece, and whether it answered at all.
struct Answered {
  bool early = false;
  bool atAll = false;
};

Answered SendInPieces(int port) {
  TcpConnection client = TcpConnection::ConnectToLoopback(port);
  EXPECT_TRUE(client.open());
  Answered answered;
  unsigned char byte = 0;
  for (const std::size_t cut : {std::size_t{0}, std::size_t{20}, std::size_t{24}}) {
    client.Write(kRequest.substr(cut, cut == 24 ? std::string::npos : (cut == 0 ? 20 : 4)));
    if (cut != 24) {
      std::this_thread::sleep_for(kPause);
      answered.early = answered.early || client.ReadByte(byte, 0) == ReadStatus::kByte;
    }
  }
  answered.atAll = answered.early || client.ReadByte(byte, 5000) == ReadStatus::kByte;
  return answered;
}

TEST(WholeMessages, ARequestInPiecesIsAnsweredAndLoggedWhole) {
  {
    // The simulator's log as text, the tap's as JSON lines.
    RunningHost simulator(Approval(TranscriptFormat::kText));
    const Answered answered = SendInPieces(simulator.port(Protocol::kApproval));
    EXPECT_FALSE(answered.early) << "answered before the request was whole";
    EXPECT_TRUE(answered.atAll);
    // Through a tap to a simulator: the tap's log holds the request whole too.
    host::HostOptions tapOptions = Approval(TranscriptFormat::kJsonLines);
    tapOptions.forwards[Protocol::kApproval] = {
        kLoopbackAddress, static_cast<std::uint16_t>(simulator.port(Protocol::kApproval))};
    RunningHost tap(tapOptions);
    EXPECT_TRUE(SendInPieces(tap.port(Protocol::kApproval)).atAll);
    ASSERT_TRUE(tap.WaitForConnections(1));
    ASSERT_TRUE(simulator.WaitForConnections(2));
    for (const std::string& log : {simulator.TranscriptText(), tap.TranscriptText()}) {
      EXPECT_NE(log.find("411111******1111"), std::string::npos) << log;
      EXPECT_EQ(log.find("4111111"), std::string::npos) << log;
      EXPECT_EQ(log.find("\"masked\":false,\"time\""), std::string::npos);
      EXPECT_EQ(log.find("31 31 31 31 31 31 31"), std::string::npos) << log;
    }
  }
}

TEST(WholeMessages, AMessageWithoutAnEndIsCutInTheLogAndRelayedWhole) {
  const std::string endless(5000, '7');  // 5,000 digits and no ETX
  // The simulator refuses it after 1,025 bytes, as a host refuses what has no end.
  RunningHost simulator(Approval(TranscriptFormat::kText));
  {
    TcpConnection client =
        TcpConnection::ConnectToLoopback(simulator.port(Protocol::kApproval));
    client.Write(endless);
    EXPECT_TRUE(client.WaitForClose(5000)) << "the simulator closes the connection";
  }
  ASSERT_TRUE(simulator.WaitForConnections(1));
  EXPECT_NE(simulator.TranscriptText().find("library -> host  1025 bytes"), std::string::npos);
  EXPECT_NE(simulator.TranscriptText().find("no end within 1025 bytes: refused"),
            std::string::npos)
      << simulator.TranscriptText();

  // A tap relays all 5,000 bytes to the host and logs 1,025 of them, with the cut named.
  std::string error;
  auto hostListener = TcpListener::OnLoopback(error);
  ASSERT_TRUE(hostListener) << error;
  host::HostOptions tapOptions = Approval(TranscriptFormat::kText);
  tapOptions.forwards[Protocol::kApproval] = {kLoopbackAddress, hostListener->port()};
  RunningHost tap(tapOptions);
  TcpConnection client = TcpConnection::ConnectToLoopback(tap.port(Protocol::kApproval));
  TcpConnection host = AcceptPastTheTapsTry(*hostListener);
  ASSERT_TRUE(host.open());
  client.Write(endless);
  EXPECT_EQ(ReceiveExactly(host, endless.size()), endless);
  client.Write("\x03");
  EXPECT_EQ(ReceiveExactly(host, 1), std::string("\x03"));
  client.Close();
  EXPECT_TRUE(host.WaitForClose(5000));
  host.Close();
  ASSERT_TRUE(tap.WaitForConnections(1));
  const std::string log = tap.TranscriptText();
  EXPECT_NE(log.find("library -> host  1025 bytes"), std::string::npos) << log;
  EXPECT_NE(log.find("message cut at 1025 bytes"), std::string::npos) << log;
  EXPECT_NE(log.find("the cut message ended 3976 bytes later"), std::string::npos) << log;
}

// The library's bytes come in whatever pieces its sends make: what lies behind one
// message's end, in the same receive, is the start of the next, never lost.
TEST(WholeMessages, BytesBehindAMessagesEndAreTheNextMessage) {
  RunningHost simulator(Approval(TranscriptFormat::kText));
  {
    TcpConnection client =
        TcpConnection::ConnectToLoopback(simulator.port(Protocol::kApproval));
    ASSERT_TRUE(client.open());
    client.Write(kRequest + "\x06" + "after");  // the request, its ACK and 5 bytes more
    Bytes answer;
    unsigned char byte = 0;
    while (answer.size() < 2048 && client.ReadByte(byte, 5000) == ReadStatus::kByte) {
      answer.push_back(static_cast<char>(byte));
      if (byte == 0x04) break;
    }
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer.front(), 0x02) << "the reply";
    EXPECT_EQ(answer.back(), 0x04) << "the EOT: the ACK was taken from the same receive";
  }
  ASSERT_TRUE(simulator.WaitForConnections(1));
  const std::string log = simulator.TranscriptText();
  EXPECT_NE(log.find("library -> host  1 byte\n"), std::string::npos) << log;
  EXPECT_NE(log.find("library -> host  5 bytes\n"), std::string::npos) << log;
  EXPECT_NE(log.find("text: after"), std::string::npos) << log;
  EXPECT_EQ(log.find("expected ACK"), std::string::npos) << log;
}

// Connections are served side by side: silent ones, up to the bound, hold up no other; at
// the bound the next waits in the listen queue until one ends.
TEST(ServedSideBySide, SilentConnectionsHoldUpNoOtherUpToTheBound) {
  RunningHost simulator(Approval(TranscriptFormat::kText));
  const int port = simulator.port(Protocol::kApproval);
  std::vector<TcpConnection> silent;
  for (int i = 0; i + 1 < host::kMostConnections; ++i) {
    silent.push_back(TcpConnection::ConnectToLoopback(port));
    ASSERT_TRUE(silent.back().open());
  }
  char reply[2048] = {};
  EXPECT_EQ(DataProcess(kLoopbackAddress, port, kRequest.c_str(), reply), 1)
      << "one place is left beside the silent connections";
  // Now every place is taken: another request waits until one of them goes.
  silent.push_back(TcpConnection::ConnectToLoopback(port));
  TcpConnection waiting = TcpConnection::ConnectToLoopback(port);
  ASSERT_TRUE(waiting.open());
  waiting.Write(kRequest);
  unsigned char byte = 0;
  EXPECT_EQ(waiting.ReadByte(byte, 300), ReadStatus::kTimeout) << "served beyond the bound";
  silent.front().Close();
  EXPECT_EQ(waiting.ReadByte(byte, 5000), ReadStatus::kByte);
  EXPECT_EQ(byte, 0x02);
}

// Natively only: Wine's sockets are the Linux system's, and under Wine a burst of connects
// takes longer than the retry of one turned away.
#if !defined(_WIN32)
// A connection begun without waiting; true when it is established within `waitMs`.
class PendingConnect {
 public:
  explicit PendingConnect(std::uint16_t port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, kLoopbackAddress, &address.sin_addr);
    ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  ~PendingConnect() { ::close(socket_); }
  PendingConnect(const PendingConnect&) = delete;
  PendingConnect& operator=(const PendingConnect&) = delete;

  bool EstablishedWithin(int waitMs) const {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(socket_, &writable);
    timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
    if (::select(static_cast<int>(socket_) + 1, nullptr, &writable, nullptr, &limit) != 1)
      return false;
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    return error == 0;
  }

 private:
  int socket_;
};

// A burst of connections all reach the listen queue at once: the system's longest queue, not
// a handful whose overflow the system turns away, to be tried again a second later.
TEST(ServedSideBySide, ABurstOfConnectionsIsQueuedAtOnce) {
  std::string error;
  auto listener = TcpListener::OnLoopback(error);  // never accepts in this test
  ASSERT_TRUE(listener) << error;
  constexpr int kBurst = 100;
  std::vector<std::unique_ptr<PendingConnect>> burst;
  for (int i = 0; i < kBurst; ++i)
    burst.push_back(std::make_unique<PendingConnect>(listener->port()));
  const Deadline queued(900);  // for all of them: a turned-away one is tried again after 1 s
  int established = 0;
  for (const auto& connect : burst) {
    established += connect->EstablishedWithin(queued.MillisecondsLeft()) ? 1 : 0;
  }
  EXPECT_EQ(established, kBurst);
}

#endif

}  // namespace
}  // namespace zepra::tools::testing
