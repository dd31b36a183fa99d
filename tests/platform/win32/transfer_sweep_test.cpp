// The real Windows file backend faulted from below: every file call of a settlement send
// and of a receive, on a real file against a loopback host, fails in turn with the codes
// Windows gives there. Each transfer must end with the result and text that its failed
// call calls for, give back every handle, socket and start of the socket library, and
// leave a received file of whole records only.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "exports/settlement_texts.h"
#include "tests/edi/transfer_test_support.h"
#include "tests/platform/win32/quick_system.h"
#include "tests/support/settlement_data.h"
#include "tests/support/settlement_host.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

namespace settlement = testing::settlement;

constexpr int kRecords = 13;  // blocks of 6, 6 and 1

struct CallCodes {
  std::string name;
  std::vector<DWORD> codes;
};

const CallCodes kFileCalls[] = {
    {"MultiByteToWideChar", {ERROR_NO_UNICODE_TRANSLATION}},
    {"CreateFileW", {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}},
    {"GetFileType", {ERROR_INVALID_HANDLE}},
    {"GetFileSizeEx", {ERROR_ACCESS_DENIED}},
    {"SetFilePointerEx", {ERROR_NEGATIVE_SEEK}},
    {"ReadFile", {ERROR_HANDLE_EOF, ERROR_LOCK_VIOLATION}},
    {"WriteFile", {ERROR_DISK_FULL, ERROR_ACCESS_DENIED}},
    {"FlushFileBuffers", {ERROR_DISK_FULL}},
    // The append lock of a receive: a second handle, the lock of one byte far off, its end.
    {"ReOpenFile", {ERROR_SHARING_VIOLATION}},
    {"LockFileEx", {ERROR_LOCK_VIOLATION, ERROR_NOT_SUPPORTED}},
    {"UnlockFileEx", {ERROR_NOT_LOCKED}},
    {"CloseHandle", {ERROR_INVALID_HANDLE}},
};

bool Opens(const std::string& call) {
  return call == "MultiByteToWideChar" || call == "CreateFileW" || call == "GetFileType";
}

// Calls whose failure changes no result: a close releases all the same, an append lock
// that cannot be had is gone without (another holder is waited for, as a refusal once is).
bool Harmless(const std::string& call) {
  return call.empty() || call == "CloseHandle" || call == "ReOpenFile" ||
         call == "LockFileEx" || call == "UnlockFileEx";
}

// A disk that takes at most 400 bytes a write, so that a block goes in three writes and a
// fault can strike inside it; and a cut-back that may fail once, with `cutError`.
struct DiskLike {
  static constexpr DWORD kWritePiece = 400;
  static inline platform::win32::Win32Calls next{};
  static inline DWORD cutError = 0;

  explicit DiskLike(Win32Faults& faults) {
    next = faults.beneath();
    cutError = 0;
    faults.beneath().WriteFile = PieceWrite;
    faults.beneath().SetEndOfFile = FailingCut;
  }
  static BOOL WINAPI PieceWrite(HANDLE h, LPCVOID d, DWORD n, LPDWORD done, LPOVERLAPPED o) {
    return next.WriteFile(h, d, std::min(n, kWritePiece), done, o);
  }
  // The cut's second handle, the one with write access, refused; any other goes on.
  static HANDLE WINAPI RefusedReopen(HANDLE h, DWORD access, DWORD share, DWORD flags) {
    if ((access & GENERIC_WRITE) == 0) return next.ReOpenFile(h, access, share, flags);
    ::SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  static BOOL WINAPI FailingCut(HANDLE h) {
    if (cutError == 0) return next.SetEndOfFile(h);
    ::SetLastError(std::exchange(cutError, 0));
    return FALSE;
  }
};

class WindowsFileFaults : public TempFileTest {
 protected:
  struct Outcome {
    int result;
    std::string text;
  };

  Outcome Send(int records = kRecords) {
    return Transfer(::EDISendDataProcess,
                    settlement::TakesFile(settlement::BlocksFor(records)));
  }

  Outcome Receive(int* acknowledged = nullptr) {
    return Transfer(::EDIRecvDataProcess,
                    settlement::ServesFile(settlement::BlocksOfFile(kRecords)), acknowledged);
  }

  // Runs the export `transfer` of the file with a loopback host that plays `script`; a
  // transfer that succeeds must have had the host's whole conversation.
  Outcome Transfer(int(ZEPRA_CALL* transfer)(const char*, int, const char*, const char*,
                                             const char*, char*),
                   std::vector<PeerStep> script, int* acknowledged = nullptr) {
    LoopbackPeer host(std::move(script));
    std::string result = ResultArea();
    const int outcome = transfer(LoopbackPeer::kAddress, host.port(), kHeaderPrefix,
                                 path_.c_str(), kTransferSpec, result.data());
    const bool hostContent = host.Finish();
    if (outcome == 1) {
      EXPECT_TRUE(hostContent);
    }
    if (acknowledged != nullptr) *acknowledged = settlement::AcknowledgedRecords(host);
    return {outcome, WrittenText(result)};
  }

  // Sweeps every file call of `run` with its codes; `check` judges each run by the call
  // that failed (the n-th of its name in the reference run, empty past them).
  void Sweep(const std::function<Outcome()>& run, const std::function<void()>& before,
             const std::function<void(const std::string& call, const Outcome&)>& check) {
    // The first export call of the process decides whether to trace, with text conversions
    // of its own: made before the reference run, so that it counts only the transfer's.
    before();
    ASSERT_EQ(run().result, 1);
    std::vector<std::string> reference;
    {
      Win32Faults counting;
      QuickSystem system(counting);
      DiskLike disk(counting);
      before();
      ASSERT_EQ(run().result, 1);
      reference = counting.Calls();
      EXPECT_TRUE(counting.ledger().Balanced());
    }
    for (const CallCodes& call : kFileCalls) {
      std::vector<Win32Fault> faults;
      for (const DWORD code : call.codes) faults.push_back({code});
      const auto made = std::count(reference.begin(), reference.end(), call.name);
      const int runs =
          SweepWin32Faults({call.name}, faults, [&](Win32Faults& installed, Win32Fault, int n) {
            QuickSystem system(installed);
            DiskLike disk(installed);
            SCOPED_TRACE(call.name);
            before();
            check(n <= made ? call.name : std::string(), run());
          });
      EXPECT_EQ(runs, static_cast<int>(made * call.codes.size())) << call.name;
    }
  }
};

TEST_F(WindowsFileFaults, SendEndsRightOnEveryFailedCall) {
  const std::string file = SettlementFile(kRecords);
  Sweep([&] { return Send(); }, [&] { WriteFile(file); },
        [&](const std::string& call, const Outcome& outcome) {
          std::string expected(exports::kSendComplete);
          if (Opens(call)) expected = "File Open Error(" + path_ + ")";
          if (!Opens(call) && !Harmless(call)) expected = exports::kFileReadError;
          EXPECT_EQ(outcome.text, expected);
          EXPECT_EQ(outcome.result, expected == exports::kSendComplete ? 1 : 0);
          EXPECT_EQ(ReadFile(), file) << "the file is only read";
        });
}

TEST_F(WindowsFileFaults, ReceiveEndsRightOnEveryFailedCallAndKeepsWholeRecords) {
  const std::string earlier = SettlementLine(900);
  int acknowledged = 0;
  Sweep([&] { return Receive(&acknowledged); }, [&] { WriteFile(earlier); },
        [&](const std::string& call, const Outcome& outcome) {
          const std::string complete(exports::kReceiveComplete);
          std::string expected = complete;
          if (Opens(call)) expected = "File Open Error(" + path_ + ")";
          if (!Opens(call) && !Harmless(call)) expected = exports::kFileWriteError;
          EXPECT_EQ(outcome.text, expected);
          if (outcome.result == 1) {
            EXPECT_EQ(ReadFile(), earlier + SettlementFile(kRecords));
          } else {
            // Whole records only: those acknowledged (all 13 when the flush failed).
            EXPECT_EQ(ReadFile(), earlier + SettlementFile(acknowledged));
          }
        });
}

// A path of MAX_PATH characters or more reaches the system in its extended form ("\\?\"),
// made absolute with GetFullPathNameW (asked for the size, then for the path): either call
// failing ends the transfer as a file that does not open, nothing held.
TEST_F(WindowsFileFaults, ALongPathThatCannotBeMadeAbsoluteIsAFileOpenError) {
  const std::string longPath = ::testing::TempDir() + std::string(300, 'x') + ".dat";
  const int runs = SweepWin32Faults(
      {"GetFullPathNameW"}, {{ERROR_FILENAME_EXCED_RANGE}},
      [&](Win32Faults& installed, Win32Fault, int) {
        QuickSystem system(installed);
        LoopbackPeer host({peer::ExpectClosed()});
        std::string result = ResultArea();
        EXPECT_EQ(::EDISendDataProcess(LoopbackPeer::kAddress, host.port(), kHeaderPrefix,
                                       longPath.c_str(), kTransferSpec, result.data()),
                  0);
        EXPECT_EQ(WrittenText(result), "File Open Error(" + longPath + ")");  // no such file
      });
  EXPECT_EQ(runs, 2);
}

// A write that fails inside a block (the disk is full) has the block cut off again, through
// a second handle; only when the cut fails does part of the block stay.
TEST_F(WindowsFileFaults, WriteFailingMidBlockIsCutBack) {
  const std::string earlier = SettlementLine(900);
  const int firstBlockBytes = 6 * 152;
  const struct {
    const char* cutCall;  // the call of the cut that fails: none, or one of them
    DWORD code;
    std::size_t partLeft;
  } cases[] = {{"", 0, 0},
               {"ReOpenFile", ERROR_SHARING_VIOLATION, DiskLike::kWritePiece},
               {"SetEndOfFile", ERROR_ACCESS_DENIED, DiskLike::kWritePiece}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("cut failing in ") + c.cutCall);
    WriteFile(earlier);
    {
      Win32Faults faults;
      QuickSystem system(faults);
      DiskLike disk(faults);
      // The second of the second block's three writes fails, then the cut's own call.
      faults.FailNth({"WriteFile"}, 5, {ERROR_DISK_FULL});
      if (std::string(c.cutCall) == "SetEndOfFile") DiskLike::cutError = c.code;
      if (std::string(c.cutCall) == "ReOpenFile")
        faults.beneath().ReOpenFile = DiskLike::RefusedReopen;
      int acknowledged = 0;
      const Outcome outcome = Receive(&acknowledged);
      EXPECT_TRUE(faults.plannedFaultHit());
      EXPECT_EQ(outcome.text, exports::kFileWriteError);
      EXPECT_EQ(acknowledged, 6);
      EXPECT_TRUE(faults.ledger().Balanced());
      const std::string file = ReadFile();
      ASSERT_EQ(file.size(), earlier.size() + firstBlockBytes + c.partLeft);
      EXPECT_EQ(file.substr(0, earlier.size() + firstBlockBytes), earlier + SettlementFile(6));
    }
    if (c.partLeft != 0) continue;
    ASSERT_EQ(Receive().result, 1);
    EXPECT_EQ(ReadFile(), earlier + SettlementFile(6) + SettlementFile(kRecords));
    EXPECT_EQ(Send(1 + 6 + kRecords).text, exports::kSendComplete);
  }
}

}  // namespace
}  // namespace zepra::testing
