// Fault sweep of both conversations: every platform call that can go wrong fails in turn;
// each run must end with a listed result and text, the session ended (the shared sweep of
// the host exchanges) and the file closed, and no acknowledged record may be missing from
// the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "edi/settlement_transfers.h"
#include "exports/settlement_texts.h"
#include "exports/settlement_transfer.h"
#include "tests/edi/transfer_test_support.h"
#include "tests/support/exchange_sweep.h"
#include "tests/support/settlement_data.h"
#include "tests/support/settlement_host.h"
#include "tools/common/settlement_wire.h"

namespace zepra::edi {
namespace {

using namespace exports;  // the result texts and the transfers as the exports run them

using testing::FakeCalls;
using testing::FakeTransferPlatform;
using testing::SettlementFile;
using testing::WrittenText;
namespace settlement = testing::settlement;

bool IsByteRead(const std::string& name) {
  return name == "Sockets.Receive" || name == "Sockets.SetReceiveLimit" ||
         name == "Sockets.WaitReadableMs";
}

// The call numbers worth failing, from a run without faults: every call but the interior
// ones of a long run of reads and waits, which fail as their neighbours do. Of each run of
// reads the first four and the last two are kept.
std::vector<int> CallsToFail(const std::vector<std::string>& names) {
  std::vector<int> numbers;
  const int count = static_cast<int>(names.size());
  for (int i = 0; i < count;) {
    if (!IsByteRead(names[i])) {
      numbers.push_back(++i);
      continue;
    }
    int end = i;
    while (end < count && IsByteRead(names[end])) ++end;
    for (int j = i; j < end; ++j) {
      if (j < i + 4 || j >= end - 2) numbers.push_back(j + 1);
    }
    i = end;
  }
  return numbers;
}

// Runs `scenario` once without a fault, then with each call of CallsToFail failed, every
// run through the sweep every host exchange shares; returns the runs made.
int SweepConversation(
    const std::function<void(FakeTransferPlatform&, int failedCall)>& scenario) {
  const std::vector<std::string> clean = testing::ReferenceCalls<FakeTransferPlatform>(
      [&](FakeTransferPlatform& net) { scenario(net, 0); });
  return testing::SweepExchangeFaults<FakeTransferPlatform>(
      [&](FakeTransferPlatform& net, const FakeCalls&, int failedCall) {
        scenario(net, failedCall);
      },
      CallsToFail(clean), clean);
}

TEST(TransferFaults, SendReleasesEverythingOnEveryPath) {
  const std::set<std::string> failureTexts = {
      std::string(kSocketStartError), std::string(kOpenSocketError),
      "File Open Error(send.dat)",    std::string(kFileReadError),
      std::string(kHostSendError),    std::string(kGoAheadTimeOut),
      std::string(kGoAheadError),     std::string(kSendDoneTimeOut),
      std::string(kSendDoneError)};
  const int runs = SweepConversation([&](FakeTransferPlatform& net, int failedCall) {
    net.files.contents["send.dat"] = SettlementFile(7);
    for (int i = 0; i < 3; ++i) net.sockets.PeerSends(settlement::HostMessage("FT12"));
    net.sockets.PeerSends(settlement::HostMessage("FT13"));
    std::string result = testing::ResultArea();
    const int outcome = exports::RunSettlementSend(
        net.Link(), testing::FakeHostRequest("send.dat"), result.data());
    if (outcome == 1) {
      EXPECT_EQ(WrittenText(result), kSendComplete);
    } else {
      EXPECT_NE(failedCall, 0) << "a run without a fault must succeed";
      EXPECT_EQ(outcome, 0);
      EXPECT_EQ(failureTexts.count(WrittenText(result)), 1u) << WrittenText(result);
    }
    EXPECT_TRUE(net.AllReleased());
    EXPECT_TRUE(testing::ClosedAsTheOutcomeCalls(net.sockets, outcome));
    EXPECT_EQ(net.files.contents["send.dat"], SettlementFile(7)) << "the file is only read";
  });
  EXPECT_GT(runs, 20);
}

TEST(TransferFaults, ReceiveReleasesEverythingAndLosesNothingOnEveryPath) {
  const std::set<std::string> failureTexts = {
      std::string(kSocketStartError), std::string(kOpenSocketError),
      "File Open Error(recv.dat)",    std::string(kFileWriteError),
      std::string(kHostSendError),    std::string(kHostBlockTimeOut),
      std::string(kHostBlockError)};
  const std::string before = "earlier\r\n";
  const int runs = SweepConversation([&](FakeTransferPlatform& net, int failedCall) {
    net.files.contents["recv.dat"] = before;
    net.files.flushedSize["recv.dat"] = before.size();  // already on the disk
    for (const auto& block : settlement::BlocksOfFile(7)) net.sockets.PeerSends(block);
    net.sockets.PeerSends(settlement::HostMessage("FR13"));
    std::string result = testing::ResultArea();
    const int outcome = exports::RunSettlementReceive(
        net.Link(), testing::FakeHostRequest("recv.dat"), result.data());
    const std::string& file = net.files.contents["recv.dat"];
    if (outcome == 1) {
      EXPECT_EQ(WrittenText(result), kReceiveComplete);  // its NUL included
      EXPECT_EQ(file, before + SettlementFile(7));
    } else {
      EXPECT_NE(failedCall, 0) << "a run without a fault must succeed";
      EXPECT_EQ(outcome, 0);
      EXPECT_EQ(failureTexts.count(WrittenText(result)), 1u) << WrittenText(result);
    }
    // What was there stays, and only whole records were added: exactly those acknowledged,
    // or one block more when its acknowledgement could not be sent.
    ASSERT_EQ(file.substr(0, before.size()), before);
    const std::string added = file.substr(before.size());
    int acknowledged = 0;
    bool endAcknowledged = false;
    for (const auto& message : net.SentMessages()) {
      if (tools::CodeOf(message) == "FR02")
        acknowledged = static_cast<int>(tools::CountOf(message));
      endAcknowledged = endAcknowledged || tools::CodeOf(message) == "FR03";
    }
    const std::string blockMore = SettlementFile(std::min(acknowledged + 6, 7));
    EXPECT_TRUE(added == SettlementFile(acknowledged) ||
                (WrittenText(result) == kHostSendError && added == blockMore))
        << added.size() << " bytes added, " << acknowledged << " acknowledged";
    // The end is acknowledged only for a file that is on the disk whole.
    if (endAcknowledged) {
      EXPECT_EQ(net.files.flushedSize["recv.dat"], file.size());
    }
    EXPECT_TRUE(net.AllReleased());
    EXPECT_TRUE(testing::ClosedAsTheOutcomeCalls(net.sockets, outcome));
  });
  EXPECT_GT(runs, 20);
}

}  // namespace
}  // namespace zepra::edi
