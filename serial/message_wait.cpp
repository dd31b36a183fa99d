// Waiting for one ETX-terminated message on a port: poll, and block on the device while
// nothing arrives, up to an idle time.
#include "serial/message_wait.h"

#include <algorithm>
#include <string_view>

#include "serial/block_io.h"
#include "serial/device_gone.h"
#include "serial/port_table.h"
#include "trace/library_trace.h"
#include "wire/control_bytes.h"

namespace zepra::serial {
namespace {

// A received 0xFF: the one-byte poll has always read it as no byte, and it is lost.
constexpr unsigned char kLostByte = 0xFF;
// A device that has gone sends nothing more: the wait ends at once with the result of its
// idle limit, instead of polling a dead handle until then.
constexpr std::string_view kDeviceGone = "the device is gone";

std::nullopt_t GivenUp(int port, std::span<const unsigned char> received,
                       std::string_view why) {
  trace::SerialMessageFailed(port, received.data(), received.size(), why);
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> CollectMessage(const SerialLink& link, platform::WindowHandle window,
                                          int port, std::span<unsigned char> area,
                                          std::uint32_t idleLimitMs) {
  platform::SystemApi& system = link.system;
  platform::SerialApi& serial = link.devices;
  std::size_t count = 0;
  // Idle time in microseconds: a lost 0xFF counts as one idle poll of 1 microsecond.
  std::uint64_t idleUs = 0;
  const std::uint64_t idleLimitUs = std::uint64_t{idleLimitMs} * 1000;
  bool pauseNext = false;
  for (;;) {
    // Looked up at every poll: a port opened meanwhile is read from, one being closed ends
    // the wait.
    const PortSlot slot = link.ports.Lookup(port);
    if (slot.closing) return GivenUp(port, area.first(count), "the port is being closed");
    bool deviceGone = false;
    const std::optional<unsigned char> polled =
        PollByte(link, window, slot.device, &deviceGone);
    if (deviceGone) return GivenUp(port, area.first(count), kDeviceGone);
    // A lost byte is one idle poll, not a wait, so a run of them costs no pause and a
    // terminal sending nothing else still meets the idle limit.
    if (polled == kLostByte) {
      if (idleUs >= idleLimitUs) return GivenUp(port, area.first(count), "idle limit");
      ++idleUs;
      pauseNext = false;
      continue;
    }
    if (polled) {
      area[count++] = *polled;
      pauseNext = false;
      if (*polled == wire::kEtx) {
        trace::SerialMessage(port, trace::Direction::kReceived, area.data(), count);
        return count;
      }
      if (count == area.size()) {
        return GivenUp(port, area.first(count), "no ETX in the longest message");
      }
      continue;
    }
    if (idleUs >= idleLimitUs) return GivenUp(port, area.first(count), "idle limit");
    const auto waitMs = static_cast<std::uint32_t>(
        std::min<std::uint64_t>((idleLimitUs - idleUs + 999) / 1000, kIdleWaitSliceMs));
    const std::uint64_t start = system.NowMs();
    if (pauseNext) {
      system.Sleep(kPauseAfterEmptyWakeMs);
      pauseNext = false;
    } else {
      const bool ready = serial.WaitForInput(slot.device, waitMs);
      if (!ready && DeviceGone(serial.LastError())) {
        return GivenUp(port, area.first(count), kDeviceGone);
      }
      pauseNext = ready || system.NowMs() - start < waitMs;
    }
    idleUs += (system.NowMs() - start) * 1000;
  }
}

}  // namespace zepra::serial
