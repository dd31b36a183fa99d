// The real socket backend of this build through the seam: the Windows codes it reports,
// its waits and receive limits, and a peer that goes away.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/error_codes.h"
#include "platform/platform.h"
#include "tests/support/loopback_peer.h"

namespace zepra::testing {
namespace {

class RealSockets : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sockets.StartLibrary()); }
  void TearDown() override {
    if (socket != platform::kNoSocket) sockets.Close(socket);
    sockets.StopLibrary();
  }
  bool ConnectTo(int port) {
    socket = sockets.OpenStream();
    return socket != platform::kNoSocket &&
           sockets.Connect(socket, sockets.ParseIpv4(LoopbackPeer::kAddress),
                           static_cast<std::uint16_t>(port));
  }
  platform::SocketApi& sockets = platform::Sockets();
  platform::SocketHandle socket = platform::kNoSocket;
};

TEST_F(RealSockets, RefusedConnectionReportsTheWindowsCode) {
  EXPECT_FALSE(ConnectTo(LoopbackPeer::RefusingPort()));
  EXPECT_EQ(sockets.LastError(), platform::kWsaConnectionRefused);
}

TEST_F(RealSockets, AddressTextsParseToNetworkByteOrder) {
  const std::uint32_t address = sockets.ParseIpv4("127.0.0.1");
  unsigned char bytes[4];
  std::memcpy(bytes, &address, sizeof bytes);
  EXPECT_EQ(bytes[0], 127);
  EXPECT_EQ(bytes[3], 1);
  EXPECT_EQ(sockets.ParseIpv4("not an address"), 0xFFFFFFFFu);
}

TEST_F(RealSockets, ReceivesTakeWhatIsQueuedWithinTheirLimit) {
  LoopbackPeer host({peer::Pause(300), peer::Send("xyz"), peer::Pause(1000), peer::Close()});
  ASSERT_TRUE(ConnectTo(host.port()));
  EXPECT_EQ(sockets.WaitReadableMs(socket, 20), 0);
  ASSERT_GT(sockets.WaitReadableMs(socket, 5000), 0);
  // A read takes what is queued, and no more than it asks for.
  ASSERT_TRUE(sockets.SetReceiveLimit(socket, 400));
  char bytes[8] = {};
  ASSERT_EQ(sockets.Receive(socket, bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 2), "xy");
  ASSERT_EQ(sockets.Receive(socket, bytes, 8), 1);
  EXPECT_EQ(bytes[0], 'z');
  // With nothing more queued it gives up at its limit, with the Windows code.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sockets.Receive(socket, bytes, 8), -1);
  EXPECT_EQ(sockets.LastError(), platform::kWsaTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
  EXPECT_TRUE(host.Finish());
}

TEST_F(RealSockets, SendingToAPeerThatHasGoneFailsWithoutKillingTheProcess) {
  LoopbackPeer host({peer::Close()});
  ASSERT_TRUE(ConnectTo(host.port()));
  ASSERT_TRUE(host.Finish());
  unsigned char byte = 0;
  ASSERT_GT(sockets.WaitReadableMs(socket, 5000), 0);  // a close is readable too
  ASSERT_EQ(sockets.Receive(socket, &byte, 1), 0);
  int result = 0;
  for (int attempt = 0; attempt < 50 && result >= 0; ++attempt) {
    result = sockets.Send(socket, "data", 4);
  }
  EXPECT_EQ(result, -1);
  EXPECT_NE(sockets.LastError(), 0u);
}

}  // namespace
}  // namespace zepra::testing
