// Every area of the platform faked on one call record (the serial fake on the system
// fake's clock, COM3 there), and the library's trace on, into the trace output fake.
#pragma once

#include <string>

#include "platform/platform.h"
#include "serial/port_table.h"
#include "tests/support/fake_calls.h"
#include "tests/support/fake_files.h"
#include "tests/support/fake_icmp.h"
#include "tests/support/fake_serial.h"
#include "tests/support/fake_sockets.h"
#include "tests/support/fake_system.h"
#include "tests/support/fake_trace_output.h"
#include "trace/trace_switch.h"
#include "zepra.h"

namespace zepra::testing {

inline constexpr char kTraceFile[] = "zepra-trace.log";
inline constexpr char kCom3Device[] = "\\\\.\\COM3";
// The window handle the tests pass as the caller's.
inline const ZEPRA_WINDOW kWindow = reinterpret_cast<ZEPRA_WINDOW>(0x5EED);

class TracedPlatform {
 public:
  // `tracePath`: where the trace goes (null: no trace). `realOutput`: to the real trace
  // output of the build, not to the fake.
  explicit TracedPlatform(const char* tracePath = kTraceFile, bool realOutput = false)
      : realOutput_(realOutput) {
    // The fakes handed in, the trace output only when the build's own is not asked for.
    trace::TraceToFile(tracePath, {realOutput_ ? platform::TraceOutput() : output, system});
  }
  ~TracedPlatform() {
    for (int port = serial::kFirstPort; port <= serial::kLastPort; ++port) {
      if (serial::Ports().Handle(port) != platform::kNoDevice) {
        ::CloseConnection(nullptr, port);
      }
    }
    trace::StopTracing();
  }
  TracedPlatform(const TracedPlatform&) = delete;
  TracedPlatform& operator=(const TracedPlatform&) = delete;

  FakeCalls calls;
  FakeSystem system{calls};
  FakeSockets sockets{calls, &system};
  FakeSerial serial{
      calls,
      {[this] { return system.nowMs; }, [this](std::uint32_t ms) { system.Advance(ms); }}};
  FakeIcmp icmp{calls};
  FakeFiles files{calls};
  FakeTraceOutput output;
  FakeDevice& com3 = serial.AddDevice(kCom3Device);

 private:
  bool realOutput_;
  platform::ScopedPlatform installed_{{.system = &system,
                                       .sockets = &sockets,
                                       .serial = &serial,
                                       .icmp = &icmp,
                                       .files = &files,
                                       .traceOutput = realOutput_ ? nullptr : &output}};
};

}  // namespace zepra::testing
