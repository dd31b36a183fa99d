// user32 and iphlpapi, taken in when their first call comes instead of when ZEPRA.dll
// loads: a message box is shown only when a serial link fails, and the ICMP functions serve
// PingHost alone, while loading them with the DLL (user32 above all) costs every host
// application most of its load time. The call table's entries for their calls start as the
// functions below, which load the DLL from the system folder (LoadLibraryExW with
// LOAD_LIBRARY_SEARCH_SYSTEM32, so no copy beside the application is taken), find the call,
// keep it for the life of the process and make it. Never under the loader lock: ZEPRA.dll's
// notifications call nothing, and every first use is an exported call's.
//
// When the DLL or its call cannot be had, the call fails as it fails on Windows, with the
// loader's code as the thread's last error (ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND):
// MessageBoxA returns 0 (the box is a courtesy: the serial functions give their results all
// the same); IcmpCreateFile gives INVALID_HANDLE_VALUE, and PingHost returns that code.
#pragma once

#include "platform/win32/win32_calls.h"

namespace zepra::platform::win32 {

int WINAPI MessageBoxAOnFirstUse(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
HANDLE WINAPI IcmpCreateFileOnFirstUse();
DWORD WINAPI IcmpSendEchoOnFirstUse(HANDLE icmp, IPAddr address, LPVOID requestData,
                                    WORD requestSize, PIP_OPTION_INFORMATION options,
                                    LPVOID reply, DWORD replySize, DWORD timeoutMs);
BOOL WINAPI IcmpCloseHandleOnFirstUse(HANDLE icmp);

// Whether a code is the loader's for a DLL or a call that could not be had.
[[nodiscard]] inline bool IsLoadFailure(DWORD code) {
  return code == ERROR_MOD_NOT_FOUND || code == ERROR_PROC_NOT_FOUND;
}

// For tests: the calls found so far are forgotten, so that the next use of each loads and
// looks again (through the table in force). Not thread-safe: call it while no other thread
// is in the library.
void ForgetCallsOfSystemDlls();

}  // namespace zepra::platform::win32
