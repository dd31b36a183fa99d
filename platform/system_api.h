// Seam: sleep, message boxes and debug text.
#pragma once

#include <cstdint>

namespace zepra::platform {

// The application's window handle, passed through untouched as a message box owner.
using WindowHandle = void*;

inline constexpr std::uint32_t kMessageBoxOk = 0;  // MB_OK

class SystemApi {
 public:
  virtual ~SystemApi() = default;

  // Blocks the calling thread for `milliseconds`. Windows: Sleep. POSIX: nanosleep,
  // resumed for the time left when a signal interrupts it.
  virtual void Sleep(std::uint32_t milliseconds) = 0;

  // A monotonic clock in milliseconds (QueryPerformanceCounter; POSIX: steady_clock). Only the
  // difference of two readings means anything; it never goes back and cannot fail.
  virtual std::uint64_t NowMs() = 0;

  // Shows a message box (user32 MessageBoxA) owned by `owner` (null: no owner) and returns
  // its result. POSIX: there are no windows: one line on standard error, caption then
  // text, and 1 (IDOK, the one button there is); `owner` and `type` are not used.
  virtual int ShowMessageBox(WindowHandle owner, const char* text, const char* caption,
                             std::uint32_t type) = 0;

  // Hands a text to the debugger (OutputDebugStringA). POSIX: there is no debugger's
  // channel: the text goes to standard error, and only when the environment variable
  // ZEPRA_DEBUG is set, so that an application's own output stays as it was.
  virtual void DebugText(const char* text) = 0;
};

}  // namespace zepra::platform
