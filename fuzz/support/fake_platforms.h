// The fake platform of each kind of fuzz target, put together as the tests put it, in this
// one place: the fakes' insides change with the library, and so may how they are made.
// Only their scripting and their checks are used by the targets.
#pragma once

#include "platform/platform.h"
#include "tests/support/fake_calls.h"
#include "tests/support/fake_files.h"
#include "tests/support/fake_serial.h"
#include "tests/support/fake_sockets.h"
#include "tests/support/fake_system.h"

namespace zepra::fuzz {

// A host on the fake sockets, for DataProcess and wDataProcess.
struct FakeHostLine {
  testing::FakeCalls calls;
  testing::FakeNetwork network{calls};
};

// A settlement host on the fake sockets and the settlement files in memory.
struct FakeSettlementLine {
  testing::FakeCalls calls;
  testing::FakeNetwork network{calls};
  testing::FakeFiles files{calls};

 private:
  platform::ScopedPlatform withFiles_{
      {.system = &network.system, .sockets = &network.sockets, .files = &files}};
};

// A terminal on the fake serial port COM3.
struct FakeTerminalLine {
  static constexpr int kPort = 3;
  static constexpr const char* kDeviceName = "\\\\.\\COM3";

  testing::FakeCalls calls;
  testing::FakeSystem system{calls};
  // The serial fake's idle waits move the system fake's clock, so an idle limit passes.
  testing::FakeSerial serial{
      calls,
      {[this] { return system.nowMs; }, [this](std::uint32_t ms) { system.Advance(ms); }}};
  testing::FakeDevice& device = serial.AddDevice(kDeviceName);

 private:
  platform::ScopedPlatform installed_{{.system = &system, .serial = &serial}};
};

}  // namespace zepra::fuzz
