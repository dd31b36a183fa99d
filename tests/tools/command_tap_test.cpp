// The zepra command's own tap relays the library's connection only: another program that
// reaches the tap's port first is refused, and the host sees the library's request alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/loopback_peer.h"
#include "tools/zepra_cli/connection_tap.h"
#include "zepra.h"

namespace zepra::tools::testing {
namespace {

using zepra::testing::LoopbackPeer;
namespace peer = zepra::testing::peer;

const std::string kRequest = "1200TERM0001 REQUEST\x03";

// Another program on this machine: a child process that connects to `port` and sends.
void IntruderConnects(int port) {
  const pid_t child = ::fork();
  if (child == 0) {
    TcpConnection intruder = TcpConnection::ConnectToLoopback(port);
    intruder.Write("INTRUDER\x03");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ::waitpid(child, &status, 0);  // it connected, sent and left
}

TEST(CommandTap, RelaysTheLibrarysConnectionOnly) {
  LoopbackPeer host({peer::Expect(static_cast<int>(kRequest.size())),
                     peer::Send("\x02REPLY 0000\x03"), peer::Expect(1), peer::Send("\x04"),
                     peer::ExpectClosed()});
  std::vector<std::string> notes;
  const int result =
      cli::CallThroughTap(true, LoopbackPeer::kAddress, host.port(), StreamProtocol::kApproval,
                          nullptr, "approval#1", {}, [&](const char* address, int port) {
                            IntruderConnects(port);
                            char reply[2048] = {};
                            return DataProcess(address, port, kRequest.c_str(), reply);
                          });
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(host.Finish());
  EXPECT_EQ(host.received.front(), kRequest);
}

}  // namespace
}  // namespace zepra::tools::testing
