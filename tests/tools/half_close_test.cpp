// A host that half-closes: it sends its last message and shuts down its sending side, and
// reads on. Through every tap (zepra-host's, and the zepra command's own) it gets the
// library's last message just as it does directly.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "tests/tools/running_host.h"
#include "tools/common/framed_wire.h"
#include "tools/common/settlement_wire.h"
#include "tools/zepra_cli/connection_tap.h"
#include "zepra.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

constexpr int kWaitMs = 5000;

struct HalfClosingConversation {
  Protocol protocol;
  // The host's part up to its last message, which it sends before shutting down.
  std::function<bool(TcpConnection&)> untilLast;
  std::size_t libraryAnswer;  // bytes of the library's answer to the last message
  std::function<int(const char* address, int port)> call;
};

bool ReadRequestUntilEtx(TcpConnection& library) {
  unsigned char byte = 0;
  for (;;) {
    if (library.ReadByte(byte, kWaitMs) != ReadStatus::kByte) return false;
    if (byte == 0x03) return true;
  }
}

const HalfClosingConversation kConversations[] = {
    {Protocol::kApproval,
     [](TcpConnection& library) {
       // The reply and its EOT in one piece, then the end of the host's sending.
       return ReadRequestUntilEtx(library) && library.Write("\x02REPLY 0000\x03\x04");
     },
     1,  // the ACK
     [](const char* address, int port) {
       char reply[2048] = {};
       return DataProcess(address, port, "1200 REQUEST\x03", reply);
     }},
    {Protocol::kFramed,
     [](TcpConnection& library) {
       return library.Write("\x05") && ReadRequestUntilEtx(library) &&
              ReceiveExactly(library, kFrameCheckBytes) &&
              library.Write(WithFrameCheck("\x02REPLY 0000\x03"));
     },
     1,  // the ACK
     [](const char* address, int port) {
       char reply[2048] = {};
       return wDataProcess(address, port,
                           "\x02"
                           "0200 REQUEST\x03",
                           reply);
     }},
    {Protocol::kSettlement,
     [](TcpConnection& library) {
       return ReceiveExactly(library, kSettlementMessageLength) &&  // FR01
              library.Write(SettlementMessage("FR13"));
     },
     kSettlementMessageLength,  // FR03
     [](const char* address, int port) {
       const std::string file = MakeTemporaryFolder() + "/fetched.dat";
       char text[512] = {};
       return EDIRecvDataProcess(address, port, "ZEPRA12345", file.c_str(), "E  SETTLE01",
                                 text);
     }},
};

// One conversation with a half-closing host: the library's result, and whether the host
// got the library's answer after it had shut down its sending side.
struct Seen {
  int result = -1;
  bool hostGotTheAnswer = false;
};

enum class Route { kDirect, kHostTap, kCommandTap };

Seen Converse(const HalfClosingConversation& c, Route route) {
  std::string error;
  auto listener = TcpListener::OnLoopback(error);
  EXPECT_TRUE(listener) << error;
  if (!listener) return {};
  bool hostGotTheAnswer = false;
  std::thread host([&] {
    TcpConnection library = route == Route::kHostTap ? AcceptPastTheTapsTry(*listener, kWaitMs)
                                                     : listener->AcceptWithin(kWaitMs);
    if (!library.open() || !c.untilLast(library)) return;
    library.ShutdownWrite();
    hostGotTheAnswer = ReceiveExactly(library, c.libraryAnswer, kWaitMs).has_value();
    library.WaitForClose(kWaitMs);
  });
  Seen seen;
  const int hostPort = listener->port();
  std::optional<RunningHost> tap;  // kept until the host has ended: a stop would cut it off
  switch (route) {
    case Route::kDirect:
      seen.result = c.call(kLoopbackAddress, hostPort);
      break;
    case Route::kHostTap: {
      host::HostOptions options;
      std::optional<std::uint16_t>& port =
          c.protocol == Protocol::kApproval ? options.approvalPort
          : c.protocol == Protocol::kFramed ? options.framedPort
                                            : options.settlementPort;
      port = 0;
      options.forwards[c.protocol] = {kLoopbackAddress, static_cast<std::uint16_t>(hostPort)};
      tap.emplace(options);
      seen.result = c.call(kLoopbackAddress, tap->port(c.protocol));
      break;
    }
    case Route::kCommandTap:
      seen.result =
          cli::CallThroughTap(true, kLoopbackAddress, hostPort, host::StreamOf(c.protocol),
                              nullptr, "half-close", {}, c.call);
      break;
  }
  host.join();
  seen.hostGotTheAnswer = hostGotTheAnswer;
  return seen;
}

TEST(HalfClose, EveryTapRelaysTheLibrarysAnswerToAHalfClosedHost) {
  for (const HalfClosingConversation& c : kConversations) {
    SCOPED_TRACE(host::ProtocolName(c.protocol));
    const Seen direct = Converse(c, Route::kDirect);
    EXPECT_EQ(direct.result, 1);
    EXPECT_TRUE(direct.hostGotTheAnswer);
    for (const Route route : {Route::kHostTap, Route::kCommandTap}) {
      SCOPED_TRACE(route == Route::kHostTap ? "zepra-host tap" : "zepra command tap");
      const Seen tapped = Converse(c, route);
      EXPECT_EQ(tapped.result, direct.result);
      EXPECT_TRUE(tapped.hostGotTheAnswer);
    }
  }
}

}  // namespace
}  // namespace zepra::tools::testing
