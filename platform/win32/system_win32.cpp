// Windows backend: Sleep, QueryPerformanceCounter, MessageBoxA, OutputDebugStringA.
#include <windows.h>

#include "platform/win32/win32_backend.h"

namespace zepra::platform::win32 {
namespace {

class Win32SystemApi final : public SystemApi {
 public:
  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

  // The performance counter, not GetTickCount64: that one moves in steps of 10 to 16 ms,
  // too coarse for the deadlines of a message.
  std::uint64_t NowMs() override {
    LARGE_INTEGER counter, frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
    const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
  }

  int ShowMessageBox(WindowHandle owner, const char* text, const char* caption,
                     std::uint32_t type) override {
    return ::MessageBoxA(static_cast<HWND>(owner), text, caption, type);
  }

  void DebugText(const char* text) override { ::OutputDebugStringA(text); }
};

}  // namespace

SystemApi& Win32System() {
  static Win32SystemApi api;
  return api;
}

}  // namespace zepra::platform::win32
