// The real host link in a network of the test's own where nftables drops packets: the
// request of a failed exchange never reaches the host once the call has returned, and a
// host that never answers the connection is given up after the Windows limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "edi/settlement_transfers.h"
#include "exports/hostlink_exports.h"
#include "exports/platform_host_link.h"
#include "exports/settlement_result_text.h"
#include "exports/settlement_transfer.h"
#include "hostlink/approval_exchange.h"
#include "hostlink/framed_exchange.h"
#include "platform/platform.h"
#include "tests/support/installed_settlement_link.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/private_network.h"
#include "tools/common/settlement_wire.h"
#include "tools/common/tcp.h"

namespace zepra::testing {
namespace {

class DroppedPackets : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = PrivateNetworkUnavailable();
    if (!reason.empty()) GTEST_SKIP() << reason;
  }
};

// Every segment to the host's port that carries more than 8 bytes (IP and TCP headers with
// timestamps are 52): the requests below and their retransmissions. The handshake, bare
// acknowledgements, a reset and a lone ACK byte pass.
std::string DropRequestsTo(int port) {
  return "tcp dport " + std::to_string(port) + " ip length > 60 drop";
}

// A scratch settlement file, removed when the case is over.
struct ScratchFile {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("zepra-dropped-" + std::to_string(::getpid()) + ".dat"))
                         .string();
  ~ScratchFile() { std::filesystem::remove(path); }
};

struct DroppedCase {
  const char* name;
  std::string hostAnswers;  // sent as soon as the connection is there: the call fails on it
  std::function<int(int port, char* result)> exchange;
  std::string text;  // the call's failure text
};

void PrintTo(const DroppedCase& c, std::ostream* out) { *out << c.name; }

constexpr char kPrefix[] = "ZEPRA12345";
constexpr char kSpec[] = "E..20261222";

std::string RefusedFileText() {
  const char code[] = "0002";
  return std::string(exports::ResultCodeText(reinterpret_cast<const unsigned char*>(code)));
}

const DroppedCase kDroppedCases[] = {
    {"ApprovalWhoseAckIsNotAnsweredWithEot", "OK\x03X\x03",
     [](int port, char* result) {
       return exports::RunApproval(exports::PlatformHostLink(), LoopbackPeer::kAddress, port,
                                   "9 approval request that the host never sees", result);
     },
     "Read From Host Error."},
    {"FramedExchangeRefusedFourTimes", "\x05\x15\x15\x15\x15",
     [](int port, char* result) {
       return exports::RunFramed(exports::PlatformHostLink(), LoopbackPeer::kAddress, port,
                                 "\x02"
                                 "0200TERM0001 000000012000\x03",
                                 result);
     },
     "CRC CHECK ERROR"},
    {"SettlementReceiveRefused", tools::ResultMessage(kPrefix, "FR09", "0002"),
     [](int port, char* result) {
       const ScratchFile file;
       const edi::TransferRequest request{LoopbackPeer::kAddress, port, kPrefix,
                                          file.path.c_str(), kSpec};
       return exports::RunSettlementReceive(InstalledSettlementLink(), request, result) ? 1 : 0;
     },
     RefusedFileText()},
};

class DroppedRequest : public DroppedPackets,
                       public ::testing::WithParamInterface<DroppedCase> {};

// The host answers at once while nftables drops all that the library sends it; when the
// call has returned, the drop is lifted. A normal close would leave the request queued in
// the system, to be sent again and taken in by the host then; the reset drops it, so the
// host's connection ends (reset) with no byte of it.
TEST_P(DroppedRequest, NothingReachesTheHostAfterTheCallReturned) {
  const DroppedCase& c = GetParam();
  RunInPrivateNetwork([&] {
    LoopbackPeer host({peer::Send(c.hostAnswers), peer::ExpectClosed()});
    ASSERT_TRUE(AddOutputRule(DropRequestsTo(host.port())));
    std::string result(600, '#');
    EXPECT_EQ(c.exchange(host.port(), result.data()), 0);
    ASSERT_TRUE(LiftOutputRules());
    EXPECT_EQ(result.substr(0, c.text.size()), c.text);
    EXPECT_TRUE(host.Finish()) << "the request came after the call had returned";
  });
}

INSTANTIATE_TEST_SUITE_P(Exchanges, DroppedRequest, ::testing::ValuesIn(kDroppedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One connection attempt to a host whose every packet is dropped: given up after 21 s with
// the code Windows gives for it, the socket then free for another attempt. (This one waits
// for real: the exchange's two attempts are timed on the fake clock.)
TEST_F(DroppedPackets, SilentHostIsGivenUpAfterTheWindowsLimit) {
  RunInPrivateNetwork([] {
    std::string error;
    auto listener = tools::TcpListener::OnLoopback(error);
    ASSERT_TRUE(listener) << error;
    constexpr int silentPort = 9;  // nothing listens there in a new network
    ASSERT_TRUE(AddOutputRule("tcp dport " + std::to_string(silentPort) + " drop"));
    platform::SocketApi& sockets = platform::Sockets();
    const platform::SocketHandle socket = sockets.OpenStream();
    ASSERT_NE(socket, platform::kNoSocket);
    const std::uint32_t loopback = sockets.ParseIpv4(LoopbackPeer::kAddress);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sockets.Connect(socket, loopback, static_cast<std::uint16_t>(silentPort)));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(sockets.LastError(), platform::kWsaTimedOut);
    EXPECT_GE(waited, std::chrono::milliseconds(platform::kConnectLimitMs));
    EXPECT_LT(waited, std::chrono::seconds(60)) << "Linux alone gives up after 134 s";
    EXPECT_TRUE(sockets.Connect(socket, loopback, listener->port()));
    sockets.Close(socket);
  });
}

}  // namespace
}  // namespace zepra::testing
