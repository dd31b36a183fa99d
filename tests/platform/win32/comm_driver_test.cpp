// The real serial backend of Windows on the comm-driver model, through the serial exports:
// the port set up as documented, every way the wait for input on WaitCommEvent ends, and
// reads and writes that pend, end short, end at their time-outs or meet a line error.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/platform/win32/model_port.h"

namespace zepra::testing {
namespace {

using Operation = CommDevice::Operation;

const Bytes kMessage = {0x02, 0x41, 0x42, 0x03};
// 가 and A in Johab, then as VBReadComm hands them over in code page 949.
const Bytes kTerminalMessage = {0x02, 0x88, 0x61, 0x41, 0x03};
const Bytes kConverted = {0x02, 0xB0, 0xA1, 0x41, 0x03};
constexpr DWORD kRxChar = EV_RXCHAR;

int Count(const std::vector<std::string>& calls, const std::string& name) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

class CommDriver : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(port.Open(), 1); }
  void TearDown() override {
    EXPECT_EQ(port.Close(), 1);
    EXPECT_FALSE(port.device.IsOpen());
    EXPECT_TRUE(faults.ledger().Balanced());
    EXPECT_TRUE(QuickSystem::TakeBoxes().empty());
  }

  // Opens the port again on a device that reports `dcb` before it is set.
  void ReopenWith(const DCB& dcb) {
    ASSERT_EQ(port.Close(), 1);
    port.device.StartState(dcb);
    ASSERT_EQ(port.Open(), 1);
  }

  Win32Faults faults;
  ModelPort port{faults};
};

TEST_F(CommDriver, OpenSetsThePortUpAndKeepsTheFieldsItDoesNotChoose) {
  DCB reported = port.device.State();
  reported.fAbortOnError = TRUE;
  reported.fDsrSensitivity = TRUE;
  reported.EofChar = 0x1A;
  reported.EvtChar = 0x7E;
  ReopenWith(reported);
  EXPECT_EQ(port.device.Mask(), kRxChar);
  const COMMTIMEOUTS timeouts = port.device.Timeouts();
  EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 1000u);
  EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 1000u);
  const DCB set = port.device.State();
  EXPECT_EQ(set.BaudRate, 9600u);
  EXPECT_EQ(set.ByteSize, 8);
  EXPECT_EQ(set.Parity, NOPARITY);
  EXPECT_EQ(set.StopBits, ONESTOPBIT);
  EXPECT_TRUE(set.fBinary && set.fParity && set.fOutX && set.fInX);
  EXPECT_FALSE(set.fOutxCtsFlow || set.fOutxDsrFlow);
  EXPECT_EQ(set.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
  EXPECT_EQ(set.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
  EXPECT_EQ(set.XonLim, 100);
  EXPECT_EQ(set.XoffLim, 100);
  EXPECT_EQ(set.XonChar, 0x11);
  EXPECT_EQ(set.XoffChar, 0x13);
  EXPECT_TRUE(set.fAbortOnError && set.fDsrSensitivity);
  EXPECT_EQ(set.EofChar, 0x1A);
  EXPECT_EQ(set.EvtChar, 0x7E);
  // Every open and close purges all four ways.
  EXPECT_EQ(port.device.Purges(), (std::vector<DWORD>{0x0F, 0x0F, 0x0F}));
  EXPECT_EQ(port.device.Escapes(), std::vector<DWORD>{CLRDTR});
}

TEST_F(CommDriver, AReaderWaitsOnWaitCommEventUntilTheBytesArrive) {
  port.device.ArriveAfter(30, kMessage);
  EXPECT_EQ(port.ReadWholeMessage(), 4);
  EXPECT_GE(port.device.waitsPending(), 1);
}

// Bytes read by a poll leave the EV_RXCHAR of their arrival behind: the next wait ends at
// once with nothing queued, and the backend waits again.
TEST_F(CommDriver, AnEventForBytesAlreadyReadMakesTheWaitGoOn) {
  port.device.Arrive({0x02});
  port.device.ArriveAfter(40, {0x41, 0x03});
  EXPECT_EQ(port.ReadWholeMessage(), 3);
  EXPECT_EQ(port.device.waitsAtOnce(), 1);
  EXPECT_EQ(port.device.waitsPending(), 1);
}

// A wait that is not over when its time is up stays pending for the next wait, so that
// one WaitCommEvent serves every slice of a reader's wait and the reader after it.
TEST_F(CommDriver, AWaitLeftRunningServesTheNextWait) {
  Bytes got;
  EXPECT_EQ(port.ReadMessage(&got), -1);
  EXPECT_EQ(port.device.waitsPending(), 1);
  port.device.ArriveAfter(20, kTerminalMessage);
  EXPECT_EQ(port.ReadMessage(&got), 5);
  EXPECT_EQ(got, kConverted);
  EXPECT_EQ(port.device.waitsPending(), 1);
  EXPECT_EQ(port.device.Line(), Bytes{0x06});
}

// A clock that moves 60 ms at every reading (1 tick a millisecond), more than a reader's
// wait of at most 50 ms: each wait's time is up as soon as the backend looks, after the
// event that ended a wait with nothing queued and before the wait on a pending one.
struct RushedClock {
  static inline LONGLONG ticks = 0;
  static BOOL WINAPI Counter(LARGE_INTEGER* counter) {
    ticks += 60;
    counter->QuadPart = ticks;
    return TRUE;
  }
  static BOOL WINAPI Frequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = 1000;
    return TRUE;
  }
};

TEST_F(CommDriver, AWaitWhoseTimeIsUpWhenItLooksEndsWithoutWaiting) {
  faults.beneath().QueryPerformanceCounter = RushedClock::Counter;
  faults.beneath().QueryPerformanceFrequency = RushedClock::Frequency;
  port.device.Arrive({0x02});  // read at once; its EV_RXCHAR ends the first wait at once
  Bytes got;
  EXPECT_EQ(port.ReadMessage(&got), -1);
  EXPECT_EQ(port.device.waitsAtOnce(), 1);
  EXPECT_EQ(port.device.waitsPending(), 1);
}

TEST_F(CommDriver, CloseConnectionEndsAReaderWaitingOnWaitCommEvent) {
  int result = 0;
  std::thread reader([&] { result = port.ReadWholeMessage(); });
  for (int i = 0; i < 2000 && port.device.waitsPending() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(port.device.waitsPending(), 1);
  EXPECT_EQ(port.Close(), 1);  // its SetCommMask(0) ends the wait with a mask of 0
  reader.join();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(port.device.Mask(), 0u);
}

// As Wine's driver on a pseudo-terminal: the backend looks at the queue instead.
TEST_F(CommDriver, ADriverThatCannotWaitIsAskedForItsQueue) {
  port.device.WaitsFailAtOnce(ERROR_OPERATION_ABORTED);
  port.device.ArriveAfter(30, kMessage);
  EXPECT_EQ(port.ReadWholeMessage(), 4);
  Bytes got;
  EXPECT_EQ(port.ReadMessage(&got), -1);
  EXPECT_EQ(port.device.waitsPending(), 0);
}

TEST_F(CommDriver, APendingReadEndsLaterWithFewerBytesThanAsked) {
  const Bytes queued = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  port.device.Arrive(queued);
  port.device.NextReadPends(20, 3);
  Bytes got;
  EXPECT_EQ(port.ReadBlock(8, &got), 3);
  EXPECT_EQ(got, (Bytes{1, 2, 3}));
  EXPECT_EQ(Count(faults.Calls(), "OutputDebugStringA"), 1) << "IO Pending";
  EXPECT_EQ(port.ReadBlock(8, &got), 7);
  EXPECT_EQ(got, (Bytes{4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(CommDriver, AWriteTheDeviceTakesInPartsGoesOutWhole) {
  const Bytes block = {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 0x03};
  port.device.NextWritesPend(2, 20, 4);
  EXPECT_EQ(port.Write(block), 1);
  EXPECT_EQ(port.device.Line(), block);
  EXPECT_EQ(Count(faults.Calls(), "WriteFile"), 3);
}

// XOFF or CTS held by the terminal: the write ends at its time-out, nothing sent, and
// counts as written (as one write of Windows would).
TEST_F(CommDriver, HeldOutputEndsTheWriteAtItsTimeOut) {
  port.device.HoldOutput(true);
  EXPECT_EQ(port.WriteMessage(kMessage), 1);
  EXPECT_TRUE(port.device.Line().empty());
  port.device.HoldOutput(false);
}

// With fAbortOnError the device fails the read after a line error until ClearCommError;
// the next poll clears it and reads the byte.
TEST_F(CommDriver, ALineErrorFailsOneReadAndLosesNoByte) {
  DCB reported = port.device.State();
  reported.fAbortOnError = TRUE;
  ReopenWith(reported);
  port.device.Arrive(kMessage);
  port.device.ErrorBeforeNextRead(CE_FRAME);
  EXPECT_EQ(port.ReadWholeMessage(), 4);
  port.device.Arrive(kMessage, CE_RXPARITY | CE_OVERRUN);
  EXPECT_EQ(port.ReadWholeMessage(), 4);
}

TEST_F(CommDriver, BytesBeyondTheInputQueueAreLost) {
  port.device.Arrive(Bytes(5000, 0x41));
  Bytes got;
  EXPECT_EQ(port.ReadBlock(5000, &got), 4096);
}

TEST_F(CommDriver, ClosingDropsWhatIsQueued) {
  port.device.Arrive(kMessage);
  EXPECT_EQ(port.Close(), 1);
  ASSERT_EQ(port.Open(), 1);
  Bytes got;
  EXPECT_EQ(port.ReadBlock(8, &got), 0);
}

BOOL WINAPI CancelNotFound(HANDLE, LPOVERLAPPED) {
  ::SetLastError(ERROR_NOT_FOUND);
  return FALSE;
}

// A wait left pending when the port closes, and a SetCommMask(0) that does not end it (the
// device refuses it): the close cancels the wait with CancelIoEx, or, should that fail too,
// CloseHandle ends it; either way it ends with ERROR_OPERATION_ABORTED before its records
// and their events go.
TEST(CommDriverClose, AWaitThatSetCommMaskDidNotEndIsCancelled) {
  for (const bool cancelFails : {false, true}) {
    SCOPED_TRACE(cancelFails ? "CloseHandle ends it" : "CancelIoEx ends it");
    Win32Faults faults;
    ModelPort port(faults);
    ASSERT_EQ(port.Open(), 1);
    Bytes got;
    EXPECT_EQ(port.ReadMessage(&got), -1);
    ASSERT_EQ(port.device.waitsPending(), 1);
    if (cancelFails) faults.beneath().CancelIoEx = CancelNotFound;
    faults.FailNth({"SetCommMask"}, 1, {ERROR_GEN_FAILURE});
    EXPECT_EQ(port.Close(), 1);
    EXPECT_TRUE(faults.plannedFaultHit());
    EXPECT_FALSE(port.device.IsOpen());
    EXPECT_TRUE(faults.ledger().Balanced());
  }
}

// A driver that hangs its wait, whatever ends it at close: the backend waits a second for
// the wait to end, then keeps its records (the system may still write to them), and with
// them their three events.
TEST(CommDriverCancel, AWaitThatOutlivesTheCloseKeepsItsRecords) {
  Win32Faults faults;
  ModelPort port(faults);
  ASSERT_EQ(port.Open(), 1);
  port.device.HangWaits(true);
  Bytes got;
  EXPECT_EQ(port.ReadMessage(&got), -1);
  EXPECT_EQ(port.Close(), 1);
  EXPECT_FALSE(port.device.IsOpen());
  const HandleLedger ledger = faults.ledger();
  EXPECT_EQ(ledger.open.size(), 3u);
  for (const auto& [value, by] : ledger.open) EXPECT_EQ(by, "CreateEventA");
}

}  // namespace
}  // namespace zepra::testing
