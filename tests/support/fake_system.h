// Fake of the seam's system area: records sleeps, message boxes and debug texts, and
// never really sleeps or shows anything. Its clock stands still until a sleep or a test
// moves it on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system_api.h"
#include "tests/support/fake_calls.h"

namespace zepra::testing {

struct MessageBoxShown {
  platform::WindowHandle owner;
  std::string text;
  std::string caption;
  std::uint32_t type;
};

class FakeSystem final : public platform::SystemApi {
 public:
  explicit FakeSystem(FakeCalls& calls) : calls_(calls) {}

  void Sleep(std::uint32_t milliseconds) override;  // moves the clock on by the pause
  std::uint64_t NowMs() override { return nowMs; }
  int ShowMessageBox(platform::WindowHandle owner, const char* text, const char* caption,
                     std::uint32_t type) override;
  void DebugText(const char* text) override;

  // The fake clock: starts well away from 0 so that no code can mistake it for unset.
  std::uint64_t nowMs = 1'000'000;
  void Advance(std::uint64_t milliseconds) { nowMs += milliseconds; }

  std::vector<std::uint32_t> sleeps;
  std::vector<MessageBoxShown> messageBoxes;
  std::vector<std::string> debugTexts;

 private:
  FakeCalls& calls_;
};

}  // namespace zepra::testing
