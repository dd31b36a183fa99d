// Windows backend: Sleep, QueryPerformanceCounter, MessageBoxA, OutputDebugStringA.
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_calls.h"

namespace zepra::platform::win32 {
namespace {

class Win32SystemApi final : public SystemApi {
 public:
  void Sleep(std::uint32_t milliseconds) override { InstalledWin32Calls().Sleep(milliseconds); }

  // The performance counter, not GetTickCount64: that one moves in steps of 10 to 16 ms,
  // too coarse for the deadlines of a message.
  std::uint64_t NowMs() override {
    LARGE_INTEGER counter, frequency;
    InstalledWin32Calls().QueryPerformanceCounter(&counter);
    InstalledWin32Calls().QueryPerformanceFrequency(&frequency);
    const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
    const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
  }

  int ShowMessageBox(WindowHandle owner, const char* text, const char* caption,
                     std::uint32_t type) override {
    return InstalledWin32Calls().MessageBoxA(static_cast<HWND>(owner), text, caption, type);
  }

  void DebugText(const char* text) override { InstalledWin32Calls().OutputDebugStringA(text); }
};

// At namespace scope, constant-initialised: a function's static would be set up under the
// C++ runtime's guard, which makes the threading runtime keep a record (an event and a
// handle) for the thread that first calls.
constinit Win32SystemApi api;

}  // namespace

SystemApi& Win32System() { return api; }

}  // namespace zepra::platform::win32
