// The real serial backend of Windows faulted from below, on the comm-driver model: every
// call of the six serial exports fails in turn with the codes Windows gives there, and
// each run must end with every export's documented result, its boxes, the bytes on the
// line, an empty port slot and every handle and event given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "serial/port_table.h"
#include "tests/platform/win32/model_port.h"

namespace zepra::testing {
namespace {

enum Export { kOpen, kWrite, kVbWrite, kBlockRead, kVbRead, kClose, kExports };
const char* const kExportNames[kExports] = {"OpenConnection",   "WriteCommBlock",
                                            "VBWriteCommBlock", "ReadCommBlock",
                                            "VBReadComm",       "CloseConnection"};

const Bytes kBlock = {0x02, 0x41, 0x42, 0x03};
const Bytes kMessage = {0x02, 0x31, 0x32, 0x03};
const Bytes kFrame = {0x02, 0x31, 0x32, 0x03, 0x31 ^ 0x32 ^ 0x03};
// Two bytes for the block read, then a 0xFF (lost) and the start of the terminal's
// message; the rest of it (가 and A in Johab) comes while VBReadComm waits.
const Bytes kFromTerminal = {0x58, 0x59, 0xFF, 0x02, 0x88};
const Bytes kMessageRest = {0x61, 0x41, 0x03};
constexpr int kRestAfterMs = 30;  // well inside VBReadComm's 0.3 s
const Bytes kConverted = {0x02, 0xB0, 0xA1, 0x41, 0x03};

struct ExportRun {
  int results[kExports] = {};
  std::vector<std::string> boxes[kExports];
  std::size_t callsAfter[kExports] = {};  // the calls counted after each export
  Bytes blockRead, messageRead, line;
  bool slotEmpty = false;
  bool deviceClosed = false;
};

// The serial exports in a row on the model's COM3.
ExportRun Exercise(Win32Faults& faults) {
  ExportRun run;
  ModelPort port(faults);
  const auto done = [&](Export which, int result) {
    run.results[which] = result;
    run.boxes[which] = QuickSystem::TakeBoxes();
    run.callsAfter[which] = faults.Calls().size();
  };
  done(kOpen, port.Open());
  done(kWrite, port.Write(kBlock));
  done(kVbWrite, port.WriteMessage(kMessage));
  port.device.Arrive(kFromTerminal);
  done(kBlockRead, port.ReadBlock(2, &run.blockRead));
  port.device.ArriveAfter(kRestAfterMs, kMessageRest);
  done(kVbRead, port.ReadMessage(&run.messageRead));
  run.line = port.device.Line();
  done(kClose, port.Close());
  run.slotEmpty = serial::Ports().Handle(kModelPort) == platform::kNoDevice;
  run.deviceClosed = !port.device.IsOpen();
  return run;
}

struct Fault {
  Export during = kExports;  // kExports: no call was faulted
  std::string call;
  Win32Fault how;
};

// Where the number-th call of `names` in a run's own calls was made, and so which export
// it failed: the calls of two runs can differ where VBReadComm waits for the rest of the
// message, since the machine's load moves that arrival against the wait's polls.
Fault Locate(const std::vector<std::string>& calls, const ExportRun& run,
             const std::vector<std::string>& names, int number, Win32Fault how) {
  int counted = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (std::find(names.begin(), names.end(), calls[i]) == names.end() || ++counted != number) {
      continue;
    }
    int during = kOpen;
    while (during < kClose && run.callsAfter[during] <= i) ++during;
    return {static_cast<Export>(during), calls[i], how};
  }
  return {};
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

std::string CommErrorBox(DWORD code) {
  const std::string text = "<CE-" + std::to_string(code) + ">";
  return text + ": " + text;
}

bool IsTransfer(const std::string& call) { return call == "ReadFile" || call == "WriteFile"; }

// What each export must end with when `fault` failed: the failed export its documented
// failure, the ones after it what that left behind.
void CheckRun(const ExportRun& run, const Fault& fault) {
  const auto during = [&](Export which, std::initializer_list<const char*> calls) {
    return fault.during == which &&
           std::find(calls.begin(), calls.end(), fault.call) != calls.end();
  };
  const bool pendingFailed = fault.how.afterPending && IsTransfer(fault.call);
  const bool failedAtOnce = !fault.how.afterPending && IsTransfer(fault.call);
  // The port: a device that would not open (the box), or line settings refused (no box).
  const bool openRefused = during(kOpen, {"CreateFileA", "CreateEventA"});
  const bool openFailed = openRefused || during(kOpen, {"SetCommState"});
  EXPECT_EQ(run.results[kOpen], openFailed ? 0 : 1);
  EXPECT_EQ(run.boxes[kOpen], openRefused
                                  ? std::vector<std::string>{"Port Open Error in DLL: COM3"}
                                  : std::vector<std::string>{});
  EXPECT_EQ(run.results[kClose], 1);
  EXPECT_TRUE(run.slotEmpty);
  EXPECT_TRUE(run.deviceClosed);
  if (openFailed) {  // every call as on a port never opened
    const int never[kExports] = {0, 0, 0, 0, -1, 1};
    for (int which = kWrite; which < kExports; ++which) {
      EXPECT_EQ(run.results[which], never[which]) << kExportNames[which];
    }
    EXPECT_TRUE(run.line.empty());
    return;
  }
  // A write that failed at once returns 0; one that failed once pending is shown, and 1.
  const bool writeFailed = during(kWrite, {"WriteFile"});
  const bool vbWriteFailed = during(kVbWrite, {"WriteFile"});
  EXPECT_EQ(run.results[kWrite], writeFailed && failedAtOnce ? 0 : 1);
  EXPECT_EQ(run.results[kVbWrite], vbWriteFailed && failedAtOnce ? 0 : 1);
  // The block read: nothing when its status query or read failed; the two bytes stay.
  const bool blockLeft = during(kBlockRead, {"ClearCommError", "ReadFile"});
  EXPECT_EQ(run.results[kBlockRead], blockLeft ? 0 : 2);
  if (!blockLeft) {
    EXPECT_EQ(run.blockRead, (Bytes{0x58, 0x59}));
  }
  // VBReadComm retries every failed poll and wait, except a status query saying that the
  // device has gone: it gives up at once, nothing acknowledged.
  const bool gone = during(kVbRead, {"ClearCommError"}) && fault.how.code == ERROR_GEN_FAILURE;
  const Bytes message = blockLeft ? Joined({{0x58, 0x59}, kConverted}) : kConverted;
  EXPECT_EQ(run.results[kVbRead], gone ? -1 : static_cast<int>(message.size()));
  if (!gone) {
    EXPECT_EQ(run.messageRead, message);
  }
  // The boxes: each pending read or write that failed, in its export.
  for (int which = kWrite; which < kExports; ++which) {
    const bool shown = pendingFailed && fault.during == which;
    EXPECT_EQ(run.boxes[which], shown ? std::vector<std::string>{CommErrorBox(fault.how.code)}
                                      : std::vector<std::string>{})
        << kExportNames[which];
  }
  // The line: what was written whole, and the ACK unless its own write failed.
  const bool ackLost = gone || during(kVbRead, {"WriteFile"});
  EXPECT_EQ(run.line, Joined({writeFailed ? Bytes{} : kBlock, vbWriteFailed ? Bytes{} : kFrame,
                              ackLost ? Bytes{} : Bytes{0x06}}));
}

// The calls faulted, each with the codes Windows gives there.
struct CallGroup {
  std::vector<std::string> names;
  std::vector<Win32Fault> faults;
};

const CallGroup kGroups[] = {
    {{"CreateFileA"}, {{ERROR_FILE_NOT_FOUND}, {ERROR_ACCESS_DENIED}}},
    {{"CreateEventA"}, {{ERROR_NOT_ENOUGH_MEMORY}}},
    {{"SetCommMask", "SetupComm", "PurgeComm", "SetCommTimeouts", "GetCommState",
      "EscapeCommFunction"},
     {{ERROR_INVALID_PARAMETER}, {ERROR_GEN_FAILURE}}},
    {{"SetCommState"}, {{ERROR_INVALID_PARAMETER}}},
    {{"ClearCommError"}, {{ERROR_INVALID_PARAMETER}, {ERROR_GEN_FAILURE}}},
    {{"ReadFile", "WriteFile"},
     {{ERROR_OPERATION_ABORTED},
      {ERROR_INVALID_HANDLE},
      {ERROR_OPERATION_ABORTED, true},
      {ERROR_GEN_FAILURE, true}}},
    {{"WaitCommEvent"},
     {{ERROR_OPERATION_ABORTED}, {ERROR_INVALID_PARAMETER}, {ERROR_OPERATION_ABORTED, true}}},
    {{"GetOverlappedResult"}, {{ERROR_OPERATION_ABORTED}, {ERROR_IO_INCOMPLETE}}},
    {{"ResetEvent", "WaitForSingleObject", "CancelIoEx", "CloseHandle"},
     {{ERROR_INVALID_HANDLE}}},
};

TEST(SerialWindowsFaults, EveryExportEndsRightWhateverWindowsCallFails) {
  ExportRun reference;
  std::vector<std::string> referenceCalls;
  {
    Win32Faults counting;
    reference = Exercise(counting);
    referenceCalls = counting.Calls();
    EXPECT_TRUE(counting.ledger().Balanced());
  }
  CheckRun(reference, Fault{});
  // The run waits for input on WaitCommEvent, as every real COM port does.
  ASSERT_NE(std::find(referenceCalls.begin(), referenceCalls.end(), "WaitCommEvent"),
            referenceCalls.end());

  for (const CallGroup& group : kGroups) {
    int made = 0;
    for (const auto& call : referenceCalls) {
      made += static_cast<int>(std::count(group.names.begin(), group.names.end(), call));
    }
    const int runs = SweepWin32Faults(
        group.names, group.faults, [&](Win32Faults& faults, Win32Fault how, int number) {
          const ExportRun run = Exercise(faults);
          const Fault fault = Locate(faults.Calls(), run, group.names, number, how);
          SCOPED_TRACE(std::string("during ") +
                       (fault.during < kExports ? kExportNames[fault.during] : "no export") +
                       ", " + fault.call);
          CheckRun(run, fault);
        });
    // Every call of the reference run was failed, but for one poll more or less of
    // VBReadComm's wait, which the machine's load may add or save.
    const bool polled =
        std::any_of(group.names.begin(), group.names.end(), [](const auto& name) {
          return name == "ClearCommError" || name == "ResetEvent" || name == "WaitCommEvent" ||
                 name == "GetOverlappedResult" || name == "WaitForSingleObject";
        });
    EXPECT_GE(runs, (made - (polled ? 1 : 0)) * static_cast<int>(group.faults.size()))
        << group.names.front();
  }
}

}  // namespace
}  // namespace zepra::testing
