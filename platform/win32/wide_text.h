// What the Windows backend's file opens share: a UTF-16 text from a code page, and the
// sharing mode that lets other processes read, write and delete alongside.
#pragma once

#include <memory>
#include <new>

#include "platform/win32/win32_calls.h"

namespace zepra::platform::win32 {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// `text` (zero-terminated, in `codePage`) in UTF-16 with its zero; null when it does not
// convert under `flags` or no memory is left.
inline std::unique_ptr<wchar_t[]> WideText(UINT codePage, DWORD flags, const char* text) {
  const int units =
      InstalledWin32Calls().MultiByteToWideChar(codePage, flags, text, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  std::unique_ptr<wchar_t[]> wide(new (std::nothrow) wchar_t[units]);
  if (!wide || InstalledWin32Calls().MultiByteToWideChar(codePage, flags, text, -1, wide.get(),
                                                         units) != units) {
    return nullptr;
  }
  return wide;
}

}  // namespace zepra::platform::win32
