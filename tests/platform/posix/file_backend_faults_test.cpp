// The POSIX file backend faulted from below: every file system call of a send and of a
// receive against a loopback host fails in turn, with EINTR, EAGAIN and EIO. Each transfer
// must end with the result and text that its failed call calls for, give back every
// descriptor it took, and leave a received file of whole records only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "edi/settlement_transfers.h"
#include "exports/settlement_texts.h"
#include "exports/settlement_transfer.h"
#include "platform/posix/posix_calls.h"
#include "tests/edi/transfer_test_support.h"
#include "tests/support/installed_settlement_link.h"
#include "tests/support/posix_faults.h"
#include "tests/support/settlement_data.h"
#include "tests/support/settlement_host.h"

namespace zepra::edi {
namespace {

using namespace exports;  // the result texts and the transfers as the exports run them

using platform::posix::InstalledPosixCalls;
using platform::posix::PosixCalls;
using testing::LoopbackPeer;
using testing::OpenDescriptorCount;
using testing::PosixFaults;
using testing::ResultArea;
using testing::SettlementFile;
using testing::WrittenText;
namespace settlement = testing::settlement;

const std::vector<std::string> kFileCalls = {"open",  "fstat",     "pread", "write",
                                             "fsync", "ftruncate", "close"};
const std::vector<int> kErrors = {EINTR, EAGAIN, EIO};
constexpr int kRecords = 13;  // blocks of 6, 6 and 1

// The counting table of PosixFaults, made more like a real disk: a write takes at most 400
// bytes, so that a block goes in three writes and a fault can strike inside it.
PosixCalls counted;
constexpr std::size_t kWritePiece = 400;
int truncateFailures = 0;  // ftruncate calls still to fail, with truncateError
int truncateError = 0;

ssize_t PieceWrite(int fd, const void* data, std::size_t count) {
  return counted.write(fd, data, std::min(count, kWritePiece));
}

int FailingTruncate(int fd, off_t length) {
  if (truncateFailures > 0) {
    --truncateFailures;
    errno = truncateError;
    return -1;
  }
  return counted.ftruncate(fd, length);
}

// Call with a PosixFaults installed.
void MakeDiskLike() {
  counted = InstalledPosixCalls();
  InstalledPosixCalls().write = PieceWrite;
  InstalledPosixCalls().ftruncate = FailingTruncate;
  truncateFailures = 0;
}

class FileBackendFaults : public testing::TempFileTest {
 protected:
  struct Outcome {
    int result;
    std::string text;
  };

  // Sends the file to a host that takes `records` records.
  Outcome Send(int records = kRecords) {
    return Transfer(exports::RunSettlementSend,
                    settlement::TakesFile(settlement::BlocksFor(records)));
  }

  // Receives the 13 records into the file; `acknowledged` gets what the host heard.
  Outcome Receive(int* acknowledged = nullptr) {
    return Transfer(exports::RunSettlementReceive,
                    settlement::ServesFile(settlement::BlocksOfFile(kRecords)), acknowledged);
  }

  // Runs `transfer` of the file with a loopback host that plays `script`; a transfer that
  // succeeds must have had the host's whole conversation.
  Outcome Transfer(bool (*transfer)(const SettlementLink&, const TransferRequest&, char*,
                                    hostlink::ExchangeOutcome*),
                   std::vector<testing::PeerStep> script, int* acknowledged = nullptr) {
    LoopbackPeer host(std::move(script));
    std::string result = ResultArea();
    const int outcome =
        transfer(testing::InstalledSettlementLink(),
                 testing::LoopbackRequest(host.port(), path_), result.data(), nullptr);
    const bool hostContent = host.Finish();
    if (outcome == 1) {
      EXPECT_TRUE(hostContent);
    }
    if (acknowledged != nullptr) *acknowledged = settlement::AcknowledgedRecords(host);
    return {outcome, WrittenText(result)};
  }

  // The file calls that `run` makes without a fault, in order.
  static std::vector<std::string> FileCallsOf(const std::function<void()>& run) {
    PosixFaults faults;
    MakeDiskLike();
    run();
    return faults.Calls(kFileCalls);
  }

  // What a transfer must end with when call `number` of `calls` fails with `error`. The
  // first fstat is the open's check that the file is a regular one.
  std::string ExpectedText(const std::vector<std::string>& calls, int number, int error,
                           std::string_view success, std::string_view fileError) const {
    if (number > static_cast<int>(calls.size())) return std::string(success);
    const std::string& name = calls[static_cast<std::size_t>(number - 1)];
    const bool firstFstat =
        name == "fstat" && std::count(calls.begin(), calls.begin() + number, "fstat") == 1;
    if (error == EINTR || name == "close")
      return std::string(success);  // run again, or no harm
    if (name == "open" || firstFstat) return "File Open Error(" + path_ + ")";
    return std::string(fileError);
  }
};

TEST_F(FileBackendFaults, SendEndsRightOnEveryFailedCall) {
  const std::string file = SettlementFile(kRecords);
  WriteFile(file);
  const auto calls = FileCallsOf([&] { ASSERT_EQ(Send().result, 1); });
  // Read twice: once in one piece to check its lines, then one pread per line to send it.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "pread"), 1 + kRecords);

  const int runs = testing::SweepPosixFaults(kFileCalls, kErrors, [&](int error, int number) {
    MakeDiskLike();
    const Outcome outcome = Send();
    EXPECT_EQ(outcome.text, ExpectedText(calls, number, error, kSendComplete, kFileReadError));
    EXPECT_EQ(outcome.result, outcome.text == kSendComplete ? 1 : 0);
    EXPECT_EQ(ReadFile(), file) << "the file is only read";
  });
  EXPECT_EQ(runs, 3 * static_cast<int>(calls.size()));
}

TEST_F(FileBackendFaults, ReceiveEndsRightOnEveryFailedCallAndKeepsWholeRecords) {
  const std::string earlier = testing::SettlementLine(900);
  WriteFile(earlier);
  const auto calls = FileCallsOf([&] { ASSERT_EQ(Receive().result, 1); });
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "fsync"), 1) << "one flush for the file";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "write"), 7) << "two blocks of 3, one of 1";

  const std::string complete(kReceiveComplete);
  const int runs = testing::SweepPosixFaults(kFileCalls, kErrors, [&](int error, int number) {
    WriteFile(earlier);
    MakeDiskLike();
    int acknowledged = 0;
    const Outcome outcome = Receive(&acknowledged);
    EXPECT_EQ(outcome.text, ExpectedText(calls, number, error, complete, kFileWriteError));
    if (outcome.result == 1) {
      EXPECT_EQ(ReadFile(), earlier + SettlementFile(kRecords));
    } else {
      // Whole records only: exactly those acknowledged (all 13 when the last flush failed).
      EXPECT_EQ(ReadFile(), earlier + SettlementFile(acknowledged));
    }
  });
  EXPECT_EQ(runs, 3 * static_cast<int>(calls.size()));
}

// A write that fails inside a block (the disk is full) has the block cut off again, the cut
// run again when a signal interrupts it; then the file takes the next receive and can be
// sent. Only when the cut itself fails does part of the block stay.
TEST_F(FileBackendFaults, WriteFailingMidBlockIsCutBack) {
  const std::string earlier = testing::SettlementLine(900);
  const int firstBlockBytes = 6 * 152;
  const struct {
    int truncateError;  // 0: the cut works
    std::size_t partLeft;
  } cases[] = {{0, 0}, {EINTR, 0}, {EIO, kWritePiece}};
  for (const auto& c : cases) {
    SCOPED_TRACE("ftruncate errno " + std::to_string(c.truncateError));
    WriteFile(earlier);
    {
      PosixFaults faults;
      faults.FailNth({"write"}, 5, ENOSPC);  // the second of the second block's three writes
      MakeDiskLike();
      truncateError = c.truncateError;
      truncateFailures = c.truncateError == 0 ? 0 : 1;
      const int descriptors = OpenDescriptorCount();
      int acknowledged = 0;
      const Outcome outcome = Receive(&acknowledged);
      EXPECT_TRUE(faults.plannedFaultHit());
      EXPECT_EQ(outcome.text, kFileWriteError);
      EXPECT_EQ(acknowledged, 6);
      EXPECT_EQ(OpenDescriptorCount(), descriptors);
      const std::string file = ReadFile();
      ASSERT_EQ(file.size(), earlier.size() + firstBlockBytes + c.partLeft);
      EXPECT_EQ(file.substr(0, earlier.size() + firstBlockBytes), earlier + SettlementFile(6));
    }
    if (c.partLeft != 0) continue;
    ASSERT_EQ(Receive().result, 1);
    EXPECT_EQ(ReadFile(), earlier + SettlementFile(6) + SettlementFile(kRecords));
    EXPECT_EQ(Send(1 + 6 + kRecords).text, kSendComplete);
  }
}

}  // namespace
}  // namespace zepra::edi
