// The host simulator's framed exchange, driven byte by byte: ENQ, NAKs, checks.
#include "tools/zepra_host/framed_peer.h"

#include <gtest/gtest.h>

#include "tests/tools/running_host.h"
#include "tools/common/check_codes.h"
#include "tools/zepra_host/approval_reply.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

const std::string kText =
    "\x02"
    "0200TERM0001\x03";

std::string Framed(const std::string& text, bool wrong = false) {
  std::uint16_t check = Crc16Xmodem(std::string_view(text).substr(1));
  if (wrong) check ^= 0x0101;
  return text + static_cast<char>(check >> 8) + static_cast<char>(check & 0xFF);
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
  while (frame.size() < 3 || frame[frame.size() - 3] != '\x03') {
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
  client.Write(Framed(kText, /*wrong=*/true));
  EXPECT_EQ(ReceiveExactly(client, 1), std::string("\x15"))
      << "a frame with a wrong check: NAK";
  client.Write(Framed(kText));
  EXPECT_EQ(ReceiveExactly(client, 1), std::string("\x15")) << "the scenario's second NAK";
  client.Write(Framed(kText));
  const auto bad = ReceiveFrame(client);
  ASSERT_TRUE(bad);
  EXPECT_FALSE(host::FrameCheckMatches(*bad));
  client.Write("\x15");
  const auto good = ReceiveFrame(client);
  ASSERT_TRUE(good);
  EXPECT_TRUE(host::FrameCheckMatches(*good));
  EXPECT_EQ(good->substr(1, 12), "0200TERM0001");
  EXPECT_EQ(bad->substr(0, bad->size() - 2), good->substr(0, good->size() - 2));
  client.Write("\x06");
}

TEST(FramedPeer, NoEnqMeansSilence) {
  host::HostOptions options = FramedWith(0, 0);
  options.base.noEnq = true;
  RunningHost host(options);
  TcpConnection client = TcpConnection::ConnectToLoopback(host.port(Protocol::kFramed));
  EXPECT_EQ(ReceiveExactly(client, 1, 300), std::nullopt);
}

TEST(MakeReplyFrame, FirstCheckByteNeverEndsTheLibrarysReceive) {
  // Bodies whose plain check starts with a byte that would end the receive early.
  int found = 0;
  for (int i = 0; i < 5000 && found < 5; ++i) {
    const std::string body =
        "\x02"
        "R" +
        std::to_string(i) + "\x03";
    const auto high = static_cast<unsigned char>(Crc16Xmodem(body.substr(1)) >> 8);
    if (high != 0x04 && high != 0x05 && high != 0x06 && high != 0x0A && high != 0x15) continue;
    ++found;
    for (const bool wrong : {false, true}) {
      const std::string frame = host::MakeReplyFrame(body, wrong);
      const auto first = static_cast<unsigned char>(frame[frame.size() - 2]);
      EXPECT_TRUE(first != 0x04 && first != 0x05 && first != 0x06 && first != 0x0A &&
                  first != 0x15)
          << body;
      EXPECT_EQ(host::FrameCheckMatches(frame), !wrong) << body;
      EXPECT_EQ(frame[frame.size() - 3], '\x03');
    }
  }
  EXPECT_EQ(found, 5);
}

}  // namespace
}  // namespace zepra::tools::testing
