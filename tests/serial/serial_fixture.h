// The fake platform installed for a serial test, with the device COM3 scripted; the
// serial fake passes its waits on the system fake's clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "serial/port_connection.h"
#include "serial/port_table.h"
#include "serial/serial_link.h"
#include "tests/serial/serial_exports.h"
#include "tests/support/fake_serial.h"
#include "tests/support/fake_system.h"

namespace zepra::testing {

inline constexpr char kCom3[] = "\\\\.\\COM3";

class SerialFakeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int port = serial::kFirstPort; port <= serial::kLastPort; ++port) {
      if (serial::Ports().Handle(port) != platform::kNoDevice) {
        exported::CloseConnection(nullptr, port);
      }
    }
  }

  void OpenCom3() {
    ASSERT_EQ(exported::OpenConnection(window, 3, 9600, 8, "N", "1"), 1);
    calls = FakeCalls{};  // the test looks at what follows the open
  }

  std::vector<unsigned char> Output() { return serialFake.Device(kCom3).output; }

  platform::WindowHandle window = reinterpret_cast<platform::WindowHandle>(0x5EED);
  FakeCalls calls;
  FakeSystem systemFake{calls};
  FakeSerial serialFake{calls,
                        {[this] { return systemFake.nowMs; },
                         [this](std::uint32_t ms) { systemFake.Advance(ms); }}};
  platform::ScopedPlatform installed{{.system = &systemFake, .serial = &serialFake}};
  FakeDevice& com3 = serialFake.AddDevice(kCom3);
  // What an export hands the serial functions, here with the fakes.
  serial::SerialLink link{serialFake, systemFake, serial::Ports()};
};

}  // namespace zepra::testing
