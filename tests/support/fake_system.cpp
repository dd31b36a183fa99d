// Fake of the seam's system area.
#include "tests/support/fake_system.h"

namespace zepra::testing {

void FakeSystem::Sleep(std::uint32_t milliseconds) {
  calls_.Record("System.Sleep", std::to_string(milliseconds));
  sleeps.push_back(milliseconds);
  // The only passing of time here: Sleep(250) at 1,000,000 makes NowMs return 1,000,250.
  nowMs += milliseconds;
}

int FakeSystem::ShowMessageBox(platform::WindowHandle owner, const char* text,
                               const char* caption, std::uint32_t type) {
  calls_.Record("System.ShowMessageBox", caption);
  // Both texts are copied, so the record outlives the caller's buffers; neither pointer may be
  // null.
  messageBoxes.push_back({owner, text, caption, type});
  return 1;
}

void FakeSystem::DebugText(const char* text) {
  calls_.Record("System.DebugText", text);
  debugTexts.emplace_back(text);
}

}  // namespace zepra::testing
