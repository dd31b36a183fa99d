// The host simulator's framed exchange, driven byte by byte: ENQ, NAKs, checks.
#include "tools/zepra_host/framed_peer.h"

#include <gtest/gtest.h>

#include "tests/tools/running_host.h"
#include "tools/common/framed_wire.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

// Plays the client's side of the framed exchange against a RunningHost on loopback, pinning the
// order of ENQ, request, NAKs and reply. Framed appends a right or spoiled check to a text,
// FramedWith sets how many NAKs and wrong checks the host plays, and ReceiveFrame reads one reply.
// The last test calls MakeReplyFrame directly, without a socket.
const std::string kText =
    "\x02"
    "0200TERM0001\x03";

std::string Framed(const std::string& text, bool wrong = false) {
  std::uint16_t check = FrameCheck(text);
  // Flips the lowest bit in both halves of the 16-bit check, so neither byte is right.
  if (wrong) check ^= 0x0101;
  return text + CheckBytes(check);
}

host::HostOptions FramedWith(int naks, int badChecks) {
  host::HostOptions options;
  options.framedPort = 0;
  options.base.naks = naks;
  options.base.badChecks = badChecks;
  return options;
}

// Reads a reply frame: up to two bytes after its ETX.
std::optional<std::string> ReceiveFrame(TcpConnection& client) {
  std::string frame;
  // Looks for ETX just before the check bytes rather than at the end, so a check byte that equals
  // ETX does not mislead it. The size test comes first because the index would wrap around on a
  // shorter frame.
  while (frame.size() <= kFrameCheckBytes ||
         frame[frame.size() - 1 - kFrameCheckBytes] != kEtx) {
    const auto byte = ReceiveExactly(client, 1);
    if (!byte) return std::nullopt;
    frame += *byte;
  }
  return frame;
}

TEST(FramedPeer, NaksThenAWrongCheckThenTheGoodReply) {
  RunningHost host(FramedWith(2, 1));
  TcpConnection client = TcpConnection::ConnectToLoopback(host.port(Protocol::kFramed));
  EXPECT_EQ(ReceiveExactly(client, 1), std::string("\x05"));
  // The NAK for this frame counts towards the scenario's two, so only one more follows before the
  // third frame is answered.
  client.Write(Framed(kText, /*wrong=*/true));
  EXPECT_EQ(ReceiveExactly(client, 1), std::string("\x15"))
      << "a frame with a wrong check: NAK";
  client.Write(Framed(kText));
  EXPECT_EQ(ReceiveExactly(client, 1), std::string("\x15")) << "the scenario's second NAK";
  client.Write(Framed(kText));
  const auto bad = ReceiveFrame(client);
  ASSERT_TRUE(bad);
  EXPECT_FALSE(FrameCheckMatches(*bad));
  client.Write("\x15");
  const auto good = ReceiveFrame(client);
  ASSERT_TRUE(good);
  EXPECT_TRUE(FrameCheckMatches(*good));
  // Skips the STX in front and the ETX behind: of the 14 bytes of kText, the 12 of "0200TERM0001"
  // are compared.
  EXPECT_EQ(good->substr(1, kText.size() - 2), kText.substr(1, kText.size() - 2));
  // The repeated reply has the same body; only its check differs.
  EXPECT_EQ(bad->substr(0, bad->size() - kFrameCheckBytes),
            good->substr(0, good->size() - kFrameCheckBytes));
  client.Write("\x06");
}

TEST(FramedPeer, NoEnqMeansSilence) {
  host::HostOptions options = FramedWith(0, 0);
  options.base.noEnq = true;
  RunningHost host(options);
  TcpConnection client = TcpConnection::ConnectToLoopback(host.port(Protocol::kFramed));
  EXPECT_EQ(ReceiveExactly(client, 1, 300), std::nullopt);
}

// EOT, ENQ, ACK, LF and NAK end the library's receive of a frame wherever they stand.
bool EndsTheLibrarysReceive(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value == 0x04 || value == 0x05 || value == 0x06 || value == 0x0A || value == 0x15;
}

TEST(MakeReplyFrame, FirstCheckByteNeverEndsTheLibrarysReceive) {
  // Bodies whose plain check starts with a byte that would end the receive early.
  int found = 0;
  // The upper limit ends the search even if too few bodies turn up, and the count after the loop
  // then fails the test instead of letting it pass unproven.
  for (int i = 0; i < 5000 && found < 5; ++i) {
    const std::string body =
        "\x02"
        "R" +
        std::to_string(i) + "\x03";
    if (!EndsTheLibrarysReceive(CheckBytes(FrameCheck(body))[0])) continue;
    ++found;
    for (const bool wrong : {false, true}) {
      const std::string frame = host::MakeReplyFrame(body, wrong);
      EXPECT_FALSE(EndsTheLibrarysReceive(frame[frame.size() - kFrameCheckBytes])) << body;
      EXPECT_EQ(FrameCheckMatches(frame), !wrong) << body;
      EXPECT_EQ(frame[frame.size() - 1 - kFrameCheckBytes], kEtx);
    }
  }
  EXPECT_EQ(found, 5);
}

}  // namespace
}  // namespace zepra::tools::testing
