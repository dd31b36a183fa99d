// Opening and closing ports: the calls and values of an open, the line settings chosen,
// refused numbers and settings, and the exclusive hold on an open port.
#include <gtest/gtest.h>

#include "serial/block_io.h"
#include "tests/serial/serial_fixture.h"

namespace zepra::testing {
namespace {

using platform::SerialState;

TEST_F(SerialFakeTest, OpenMakesTheCallsInOrderWithTheFixedValues) {
  com3.reported.dsrSensitivity = true;  // fields the open leaves as the device has them
  com3.reported.txContinueOnXoff = true;
  com3.reported.abortOnError = true;
  com3.reported.errorChar = '?';
  com3.reported.eofChar = 0x1A;
  com3.reported.evtChar = 0x7E;

  EXPECT_EQ(exported::OpenConnection(window, 3, 56000, 7, "Even", "2"), 1);

  EXPECT_EQ(calls.Names(),
            (std::vector<std::string>{
                "Serial.Open", "Serial.SetEventMask", "Serial.SetQueueSizes", "Serial.Purge",
                "Serial.SetTimeouts", "Serial.GetState", "Serial.SetState"}));
  EXPECT_EQ(calls.calls()[0].detail, kCom3);
  EXPECT_EQ(com3.eventMasks, std::vector<std::uint32_t>{platform::kEventRxChar});
  EXPECT_EQ(com3.inputQueueSize, 4096u);
  EXPECT_EQ(com3.outputQueueSize, 4096u);
  EXPECT_EQ(com3.purges, std::vector<std::uint32_t>{0x0F});
  ASSERT_EQ(com3.timeoutsSet.size(), 1u);
  const auto& timeouts = com3.timeoutsSet[0];
  EXPECT_EQ(timeouts.readIntervalTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(timeouts.readTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(timeouts.readTotalTimeoutConstant, 1000u);
  EXPECT_EQ(timeouts.writeTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(timeouts.writeTotalTimeoutConstant, 1000u);

  ASSERT_EQ(com3.statesSet.size(), 1u);
  const SerialState& set = com3.statesSet[0];
  EXPECT_EQ(set.baudRate, 56000u);
  EXPECT_EQ(set.byteSize, 7);
  EXPECT_EQ(set.parity, platform::kEvenParity);
  EXPECT_EQ(set.stopBits, platform::kTwoStopBits);
  EXPECT_TRUE(set.binary);
  EXPECT_TRUE(set.parityCheck);
  EXPECT_FALSE(set.outxCtsFlow);
  EXPECT_FALSE(set.outxDsrFlow);
  EXPECT_EQ(set.dtrControl, platform::kDtrControlEnable);
  EXPECT_EQ(set.rtsControl, platform::kRtsControlEnable);
  EXPECT_TRUE(set.outX);
  EXPECT_TRUE(set.inX);
  EXPECT_EQ(set.xonChar, 0x11);
  EXPECT_EQ(set.xoffChar, 0x13);
  EXPECT_EQ(set.xonLimit, 100);
  EXPECT_EQ(set.xoffLimit, 100);
  EXPECT_TRUE(set.dsrSensitivity);
  EXPECT_TRUE(set.txContinueOnXoff);
  EXPECT_TRUE(set.abortOnError);
  EXPECT_EQ(set.errorChar, '?');
  EXPECT_EQ(set.eofChar, 0x1A);
  EXPECT_EQ(set.evtChar, 0x7E);
  EXPECT_NE(serial::Ports().Handle(3), platform::kNoDevice);
  EXPECT_TRUE(systemFake.messageBoxes.empty());
}

TEST_F(SerialFakeTest, LineSettingsChosenByTheCaller) {
  struct Case {
    int baudRate;
    const char* parity;
    const char* stopBits;
    std::uint8_t wantParity;
    std::uint8_t wantStopBits;
  };
  const Case cases[] = {
      {110, "N", "1", platform::kNoParity, platform::kOneStopBit},
      {300, "none", "15", platform::kNoParity, platform::kOneStopBit},
      {600, "O", "1.5", platform::kOddParity, platform::kOneAndHalfStopBits},
      {1200, "odd", "2", platform::kOddParity, platform::kTwoStopBits},
      {2400, "E", "1.0", platform::kEvenParity, platform::kOneStopBit},
      {4800, "e", "2.0", platform::kEvenParity, platform::kTwoStopBits},
      {9600, "M", "1", platform::kMarkParity, platform::kOneStopBit},
      {14400, "mark", "1", platform::kMarkParity, platform::kOneStopBit},
      {19200, "S", "1", platform::kSpaceParity, platform::kOneStopBit},
      {38400, "s", "1", platform::kSpaceParity, platform::kOneStopBit},
      {56000, "N", "1", platform::kNoParity, platform::kOneStopBit},
      {128000, "N", "1", platform::kNoParity, platform::kOneStopBit},
      {256000, "N", "1", platform::kNoParity, platform::kOneStopBit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.baudRate) + " " + c.parity + " " + c.stopBits);
    ASSERT_EQ(exported::OpenConnection(window, 3, c.baudRate, 0x108, c.parity, c.stopBits), 1);
    const SerialState& set = com3.statesSet.back();
    EXPECT_EQ(set.baudRate, static_cast<std::uint32_t>(c.baudRate));
    EXPECT_EQ(set.byteSize, 8) << "the low byte of the byte size";
    EXPECT_EQ(set.parity, c.wantParity);
    EXPECT_EQ(set.stopBits, c.wantStopBits);
    EXPECT_EQ(exported::CloseConnection(window, 3), 1);
  }
}

TEST_F(SerialFakeTest, RefusedNumbersAndSettingsOpenNothing) {
  struct Case {
    int port;
    int baudRate;
    const char* parity;
    const char* stopBits;
  };
  const Case cases[] = {
      {0, 9600, "N", "1"},     {11, 9600, "N", "1"},    {-3, 9600, "N", "1"},
      {3, 57600, "N", "1"},    {3, 115200, "N", "1"},   {3, 0, "N", "1"},
      {3, -9600, "N", "1"},    {3, 9600, "X", "1"},     {3, 9600, "", "1"},
      {3, 9600, nullptr, "1"}, {3, 9600, "N", "3"},     {3, 9600, "N", ""},
      {3, 9600, "N", ".5"},    {3, 9600, "N", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("port " + std::to_string(c.port) + " at " + std::to_string(c.baudRate));
    EXPECT_EQ(exported::OpenConnection(window, c.port, c.baudRate, 8, c.parity, c.stopBits), 0);
  }
  EXPECT_TRUE(calls.calls().empty()) << calls.calls()[0].name;
  EXPECT_TRUE(systemFake.messageBoxes.empty());
  for (int port = serial::kFirstPort; port <= serial::kLastPort; ++port) {
    EXPECT_EQ(serial::Ports().Handle(port), platform::kNoDevice);
  }
}

TEST_F(SerialFakeTest, PortTenOpensTheDeviceNamespaceNameAndEveryPortHasItsSlot) {
  for (int port = serial::kFirstPort; port <= serial::kLastPort; ++port) {
    serialFake.AddDevice("\\\\.\\COM" + std::to_string(port));
  }
  for (int port = serial::kFirstPort; port <= serial::kLastPort; ++port) {
    ASSERT_EQ(exported::OpenConnection(window, port, 9600, 8, "N", "1"), 1) << port;
  }
  EXPECT_EQ(calls.calls()[7 * 9].detail, "\\\\.\\COM10");
  EXPECT_EQ(serialFake.OpenHandles().size(), 10u);
  for (int port = serial::kFirstPort; port <= serial::kLastPort; ++port) {
    EXPECT_EQ(exported::CloseConnection(window, port), 1);
  }
  EXPECT_TRUE(serialFake.OpenHandles().empty());
}

TEST_F(SerialFakeTest, AMissingDeviceShowsTheOpenErrorWithThePortName) {
  EXPECT_EQ(exported::OpenConnection(window, 10, 9600, 8, "N", "1"), 0);
  ASSERT_EQ(systemFake.messageBoxes.size(), 1u);
  const auto& box = systemFake.messageBoxes[0];
  EXPECT_EQ(box.text, "COM10");
  EXPECT_EQ(box.caption, "Port Open Error in DLL");
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.type, platform::kMessageBoxOk);
  EXPECT_EQ(calls.Names(), (std::vector<std::string>{"Serial.Open", "System.ShowMessageBox"}))
      << "nothing else is tried";
  EXPECT_EQ(serial::Ports().Handle(10), platform::kNoDevice);
}

TEST_F(SerialFakeTest, ASecondOpenOfAnOpenPortFailsAndTheFirstStaysInForce) {
  OpenCom3();
  const platform::DeviceHandle first = serial::Ports().Handle(3);
  EXPECT_EQ(exported::OpenConnection(window, 3, 19200, 8, "N", "1"), 0);
  ASSERT_EQ(systemFake.messageBoxes.size(), 1u);
  EXPECT_EQ(systemFake.messageBoxes[0].text, "COM3");
  EXPECT_EQ(systemFake.messageBoxes[0].caption, "Port Open Error in DLL");
  EXPECT_EQ(calls.Count("Serial.Open"), 0) << "the device is not asked to open twice";
  EXPECT_EQ(serial::Ports().Handle(3), first);
  EXPECT_EQ(com3.statesSet.size(), 1u) << "the first open's settings stand";
  const unsigned char byte = 0x41;
  EXPECT_EQ(exported::WriteCommBlock(window, &byte, 1, 3), 1);
  EXPECT_EQ(Output(), std::vector<unsigned char>{0x41});
}

TEST_F(SerialFakeTest, RefusedLineSettingsCloseThePortAgain) {
  // The device refuses a byte size it cannot do, as a Windows driver does.
  EXPECT_EQ(exported::OpenConnection(window, 3, 9600, 9, "N", "1"), 0);
  const auto names = calls.Names();
  const std::vector<std::string> tail(names.end() - 5, names.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Serial.SetState", "Serial.SetEventMask",
                                            "Serial.EscapeFunction", "Serial.Purge",
                                            "Serial.Close"}));
  EXPECT_EQ(com3.eventMasks.back(), 0u);
  EXPECT_EQ(com3.escapes, std::vector<std::uint32_t>{platform::kEscapeClearDtr});
  EXPECT_EQ(serial::Ports().Handle(3), platform::kNoDevice);
  EXPECT_TRUE(serialFake.OpenHandles().empty());
  EXPECT_TRUE(systemFake.messageBoxes.empty());
}

TEST_F(SerialFakeTest, CloseRunsItsSequenceAndAlwaysReturnsOne) {
  OpenCom3();
  EXPECT_EQ(exported::CloseConnection(window, 3), 1);
  EXPECT_EQ(calls.Names(),
            (std::vector<std::string>{"Serial.SetEventMask", "Serial.EscapeFunction",
                                      "Serial.Purge", "Serial.Close"}));
  EXPECT_EQ(com3.purges.back(), 0x0Fu);
  EXPECT_TRUE(serialFake.OpenHandles().empty());
  EXPECT_EQ(serial::Ports().Handle(3), platform::kNoDevice);

  EXPECT_EQ(exported::CloseConnection(window, 3), 1) << "not open";
  EXPECT_EQ(exported::CloseConnection(window, 0), 1);
  EXPECT_EQ(exported::CloseConnection(window, 11), 1);
  // The port opens again after its close.
  EXPECT_EQ(exported::OpenConnection(window, 3, 9600, 8, "N", "1"), 1);
}

// Every platform call of an open, a write, a read and a close fails in turn: each run
// ends with a listed result and with no device handle left open or in the table.
TEST(SerialFaultSweep, NoHandleIsLeftBehind) {
  const int runs = SweepFaults([](FakeCalls& calls, int) {
    FakeSystem system(calls);
    FakeSerial serialFake(calls);
    platform::ScopedPlatform installed({.system = &system, .serial = &serialFake});
    FakeDevice& device = serialFake.AddDevice(kCom3);
    device.input = {0x02, 0x41, 0x03};
    device.reads.push_back({FakeOperation::Kind::kPending, 0, 1});
    device.writes.push_back({FakeOperation::Kind::kPending, 0, 1});

    const int opened = exported::OpenConnection(nullptr, 3, 9600, 8, "N", "1");
    EXPECT_TRUE(opened == 0 || opened == 1);
    if (opened == 1) {
      const unsigned char data[] = {0x02, 0x31, 0x03};
      const int written = exported::WriteCommBlock(nullptr, data, 3, 3);
      EXPECT_TRUE(written == 0 || written == 1);
      unsigned char buffer[8];
      const int read = exported::ReadCommBlock(nullptr, buffer, 8, 3);
      EXPECT_TRUE(read >= 0 && read <= 3) << read;
    }
    EXPECT_EQ(exported::CloseConnection(nullptr, 3), 1);
    EXPECT_TRUE(serialFake.OpenHandles().empty());
    EXPECT_EQ(serial::Ports().Handle(3), platform::kNoDevice);
  });
  EXPECT_GE(runs, 15);
}

}  // namespace
}  // namespace zepra::testing
