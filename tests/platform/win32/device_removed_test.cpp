// A card reader pulled out during each serial call, on the comm-driver model, with each
// code that USB serial drivers give: the call ends at once with the result of its limit,
// every later call on the port fails at once, CloseConnection frees the port, and the port
// opens again once the device is back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/platform/win32/model_port.h"

namespace zepra::testing {
namespace {

using Operation = CommDevice::Operation;

const Bytes kBlock = {0x02, 0x41, 0x42, 0x03};
const Bytes kTerminalMessage = {0x02, 0x88, 0x61, 0x41, 0x03};  // 가 and A in Johab
const Bytes kFrame = {0x02, 0x41, 0x42, 0x03, 0x41 ^ 0x42 ^ 0x03};
// Calls on a dead handle that one export may make: a status query, a read or write, the
// clean-up of its error state. More would be a reader polling the dead device.
constexpr int kCallsOfOneFailure = 3;

struct PulledOut {
  const char* call;
  Operation during;
  std::function<void(CommDevice&)> prepare;  // the device's state before the call
  std::function<int(ModelPort&)> run;
  int result;
  bool boxShown;  // the "<CE-%u>" box of a pending operation that failed
};

const PulledOut kCalls[] = {
    {"ReadComm", Operation::kWait, [](CommDevice&) {},
     [](ModelPort& port) { return port.ReadWholeMessage(); }, -1, false},
    {"VBReadComm", Operation::kWait, [](CommDevice&) {},
     [](ModelPort& port) {
       Bytes got;
       return port.ReadMessage(&got);
     },
     -1, false},
    {"ReadCommBlock", Operation::kRead,
     [](CommDevice& device) {
       device.Arrive(kBlock);
       device.NextReadPends(30, kBlock.size());
     },
     [](ModelPort& port) {
       Bytes got;
       return port.ReadBlock(8, &got);
     },
     0, true},
    {"WriteCommBlock", Operation::kWrite,
     [](CommDevice& device) { device.NextWritesPend(1, 50, SIZE_MAX); },
     [](ModelPort& port) { return port.Write(kBlock); }, 1, true},
    {"VBWriteCommBlock", Operation::kWrite,
     [](CommDevice& device) { device.NextWritesPend(1, 50, SIZE_MAX); },
     [](ModelPort& port) { return port.WriteMessage(kBlock); }, 1, true},
};

const DWORD kRemovalCodes[] = {ERROR_BAD_COMMAND, ERROR_ACCESS_DENIED,
                               ERROR_DEVICE_NOT_CONNECTED, ERROR_GEN_FAILURE};

std::string CommErrorBox(DWORD code) {
  const std::string text = "<CE-" + std::to_string(code) + ">";
  return text + ": " + text;
}

TEST(ReaderPulledOut, EveryCallEndsAtOnceAndThePortOpensAgainOnceItIsBack) {
  for (const DWORD code : kRemovalCodes) {
    for (const PulledOut& c : kCalls) {
      SCOPED_TRACE(std::string(c.call) + ", code " + std::to_string(code));
      Win32Faults faults;
      ModelPort port(faults);
      ASSERT_EQ(port.Open(), 1);
      c.prepare(port.device);
      port.device.RemoveDuring(c.during, code);

      EXPECT_EQ(c.run(port), c.result);
      EXPECT_EQ(QuickSystem::TakeBoxes(), c.boxShown
                                              ? std::vector<std::string>{CommErrorBox(code)}
                                              : std::vector<std::string>{});
      EXPECT_LE(port.device.CallsSinceRemoval(), kCallsOfOneFailure);

      // Every later call fails at once, without a box, as for a write or read refused.
      Bytes got;
      EXPECT_EQ(port.ReadWholeMessage(), -1);
      EXPECT_EQ(port.ReadMessage(&got), -1);
      EXPECT_EQ(port.ReadBlock(8, &got), 0);
      EXPECT_EQ(port.Write(kBlock), 0);
      EXPECT_EQ(port.WriteMessage(kBlock), 0);
      EXPECT_TRUE(QuickSystem::TakeBoxes().empty());
      EXPECT_LE(port.device.CallsSinceRemoval(), 6 * kCallsOfOneFailure);
      EXPECT_TRUE(port.device.Line().empty()) << "no ACK, no frame";

      EXPECT_EQ(port.Close(), 1);
      EXPECT_FALSE(port.device.IsOpen());
      EXPECT_TRUE(faults.ledger().Balanced());
      EXPECT_EQ(port.Open(), 0);
      EXPECT_EQ(QuickSystem::TakeBoxes(),
                std::vector<std::string>{"Port Open Error in DLL: COM3"});

      port.device.PlugIn();
      ASSERT_EQ(port.Open(), 1);
      EXPECT_EQ(port.WriteMessage(kBlock), 1);
      port.device.ArriveAfter(20, kTerminalMessage);
      EXPECT_EQ(port.ReadMessage(&got), 5);
      Bytes frameAndAck = kFrame;
      frameAndAck.push_back(0x06);
      EXPECT_EQ(port.device.Line(), frameAndAck);
      EXPECT_EQ(port.Close(), 1);
      EXPECT_TRUE(faults.ledger().Balanced());
    }
  }
}

}  // namespace
}  // namespace zepra::testing
