// Host exchanges called from two threads at once against loopback hosts: each call gets
// the result it would get alone (the second waits for the first), with a ping alongside.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "edi/settlement_transfers.h"
#include "exports/hostlink_exports.h"
#include "exports/platform_host_link.h"
#include "exports/settlement_transfer.h"
#include "hostlink/approval_exchange.h"
#include "hostlink/framed_exchange.h"
#include "hostlink/host_probe.h"
#include "platform/platform.h"
#include "tests/support/installed_settlement_link.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/settlement_host.h"
#include "tests/support/written_bytes.h"

#if !defined(_WIN32)
#include <unistd.h>

#include "tests/support/posix_faults.h"
#endif

namespace zepra::testing {
namespace {

constexpr int kCallsPerThread = 150;
constexpr char kUntouched = 'u';

// Request "123456789" is framed with its check 0x2EE2; the reply body "REPLY 01 OK" and ETX
// carry the check 0xBF4B.
const std::string kFramedRequest = "123456789";
const std::string kRequestFrame = "123456789\x2E\xE2";
const std::string kReplyFrame = "\x02REPLY 01 OK\x03\xBF\x4B";

// Gtest assertions are not safe off the main thread on every platform this runs on (the
// Windows build has no threads in gtest): each worker keeps its failures as text.
using Failures = std::vector<std::string>;

void Approvals(Failures& failures) {
  for (int i = 0; i < kCallsPerThread; ++i) {
    const std::string request = "9 approval " + std::to_string(i);
    const std::string reply = "APPROVED " + std::to_string(i) + "\x03";
    LoopbackPeer host({peer::Expect(static_cast<int>(request.size())),
                       peer::Send(reply + "\x04"), peer::Expect(1), peer::ExpectClosed()});
    std::string buffer(1100, kUntouched);
    const int result = exports::RunApproval(exports::PlatformHostLink(), LoopbackPeer::kAddress,
                                            host.port(), request.c_str(), buffer.data());
    const auto finished = host.Finish();
    if (result != 1 || !WrittenThenUntouched(buffer, reply, kUntouched) || !finished ||
        host.received != std::vector<std::string>{request, "\x06"}) {
      failures.push_back("approval " + std::to_string(i) + ": result " +
                         std::to_string(result) + ", " + finished.message());
    }
  }
}

void FramedAndFileReceives(const std::string& path, Failures& failures) {
  for (int i = 0; i < kCallsPerThread; ++i) {
    if (i % 2 == 0) {
      LoopbackPeer host({peer::Send("\x05"), peer::Expect(11), peer::Send(kReplyFrame),
                         peer::Expect(1), peer::ExpectClosed()});
      std::string buffer(1100, kUntouched);
      const int result = exports::RunFramed(exports::PlatformHostLink(), LoopbackPeer::kAddress,
                                            host.port(), kFramedRequest.c_str(), buffer.data());
      const auto finished = host.Finish();
      if (result != 1 || !WrittenThenUntouched(buffer, kReplyFrame, kUntouched) || !finished ||
          host.received[0] != kRequestFrame) {
        failures.push_back("framed " + std::to_string(i) + ": result " +
                           std::to_string(result) + ", " + finished.message());
      }
    } else {
      LoopbackPeer host(settlement::ServesFile(settlement::BlocksOfFile(2)));
      std::string resultText(600, '#');
      const int result = exports::RunSettlementReceive(
          testing::InstalledSettlementLink(),
          {LoopbackPeer::kAddress, host.port(), "ZEPRA12345", path.c_str(), "E..CONCURRE"},
          resultText.data());
      const auto finished = host.Finish();
      if (result != 1 || !finished) {
        failures.push_back("file receive " + std::to_string(i) + ": result " +
                           std::to_string(result) + ", " + finished.message());
      }
    }
  }
}

TEST(ConcurrentExchanges, EachCallGetsItsOwnResultAndNothingIsLeftOpen) {
#if defined(_WIN32)
  const std::string path = ::testing::TempDir() + "zepra_concurrent.dat";
#else
  const std::string path =
      ::testing::TempDir() + "zepra_concurrent_" + std::to_string(::getpid()) + ".dat";
  const int descriptorsBefore = OpenDescriptorCount();
#endif
  std::remove(path.c_str());
  // PingHost shares nothing with the exchanges: alongside them it answers as it does alone.
  const std::uint32_t pingAlone = hostlink::ProbeHost(platform::Icmp(), Loopback(), 5000);

  Failures approvalFailures, otherFailures;
  std::vector<std::uint32_t> pings;
  std::atomic<bool> exchangesDone{false};
  std::thread pinger([&] {
    while (!exchangesDone) {
      pings.push_back(hostlink::ProbeHost(platform::Icmp(), Loopback(), 5000));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::thread approvals([&] { Approvals(approvalFailures); });
  std::thread others([&] { FramedAndFileReceives(path, otherFailures); });
  approvals.join();
  others.join();
  exchangesDone = true;
  pinger.join();

  for (const Failures* failures : {&approvalFailures, &otherFailures}) {
    EXPECT_TRUE(failures->empty())
        << failures->size() << " failed, first: " << failures->front();
  }
  // Every file receive appended its two records, none lost or doubled by the other thread.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<long long>(file.tellg()), 152LL * 2 * (kCallsPerThread / 2));
  file.close();
  std::remove(path.c_str());
  ASSERT_FALSE(pings.empty());
  for (const std::uint32_t code : pings) ASSERT_EQ(code, pingAlone);
#if !defined(_WIN32)
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
#endif
}

}  // namespace
}  // namespace zepra::testing
