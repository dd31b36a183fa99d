// Windows backend: Sleep, MessageBoxA, OutputDebugStringA.
#include <windows.h>

#include "platform/win32/win32_backend.h"

namespace zepra::platform::win32 {
namespace {

class Win32SystemApi final : public SystemApi {
 public:
  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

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
