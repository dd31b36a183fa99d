// The host simulator's server sockets: a wait ends at its limit whatever the peer does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tools/common/tcp.h"

namespace zepra::tools {
namespace {

TEST(TcpConnection, APeerThatKeepsSendingCannotHoldTheWaitForItsClose) {
  std::string error;
  auto listener = TcpListener::Listen("127.0.0.1", 0, error);
  ASSERT_TRUE(listener) << error;
  TcpConnection client = TcpConnection::ConnectToLoopback(listener->port());
  ASSERT_TRUE(client.open());
  ASSERT_EQ(WaitForListeners({&*listener}, 5000), 0);
  TcpConnection connection = listener->Accept();
  ASSERT_TRUE(connection.open());

  // A byte every 20 ms for up to 3 s, never closing.
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    for (int i = 0; i < 150 && !stop.load(); ++i) {
      client.Write("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  std::string discarded;
  const bool closed = connection.WaitForClose(300, &discarded);
  const auto took = std::chrono::steady_clock::now() - start;
  stop.store(true);
  sender.join();
  EXPECT_FALSE(closed);
  EXPECT_FALSE(discarded.empty());
  EXPECT_LT(took, std::chrono::seconds(2)) << "the limit is for the whole wait";
}

}  // namespace
}  // namespace zepra::tools
