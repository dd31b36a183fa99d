// The calls of user32 and iphlpapi, taken in at their first use.
#include "platform/win32/system_dlls.h"

#include <atomic>

namespace zepra::platform::win32 {
namespace {

// One call of a DLL taken in at first use, and where it was found (none yet: null).
struct LateCall {
  const wchar_t* dll;
  const char* name;
  std::atomic<FARPROC> address{nullptr};
};

// Constant-initialised, as every static of the backend: no work at load.
constinit LateCall messageBox{L"user32.dll", "MessageBoxA"};
constinit LateCall icmpCreateFile{L"iphlpapi.dll", "IcmpCreateFile"};
constinit LateCall icmpSendEcho{L"iphlpapi.dll", "IcmpSendEcho"};
constinit LateCall icmpCloseHandle{L"iphlpapi.dll", "IcmpCloseHandle"};

// The call, found now or before; null with the loader's code as the last error. Two
// threads may both look it up at first: each load adds one reference to the DLL, which
// stays loaded for the process (ZEPRA.dll itself is never unloaded: see exports/dllmain.cpp).
template <typename Function>
Function* Found(LateCall& call) {
  FARPROC address = call.address.load(std::memory_order_acquire);
  if (address == nullptr) {
    const HMODULE module =
        Calls().LoadLibraryExW(call.dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return nullptr;
    address = Calls().GetProcAddress(module, call.name);
    if (address == nullptr) {
      const DWORD code = Calls().GetLastError();
      Calls().FreeLibrary(module);
      Calls().SetLastError(code);
      return nullptr;
    }
    call.address.store(address, std::memory_order_release);
  }
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(address));
}

}  // namespace

int WINAPI MessageBoxAOnFirstUse(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  auto* const real = Found<int WINAPI(HWND, LPCSTR, LPCSTR, UINT)>(messageBox);
  return real != nullptr ? real(owner, text, caption, type) : 0;
}

HANDLE WINAPI IcmpCreateFileOnFirstUse() {
  auto* const real = Found<HANDLE WINAPI()>(icmpCreateFile);
  return real != nullptr ? real() : INVALID_HANDLE_VALUE;
}

DWORD WINAPI IcmpSendEchoOnFirstUse(HANDLE icmp, IPAddr address, LPVOID requestData,
                                    WORD requestSize, PIP_OPTION_INFORMATION options,
                                    LPVOID reply, DWORD replySize, DWORD timeoutMs) {
  auto* const real = Found<DWORD WINAPI(HANDLE, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION,
                                        LPVOID, DWORD, DWORD)>(icmpSendEcho);
  return real != nullptr
             ? real(icmp, address, requestData, requestSize, options, reply, replySize, timeoutMs)
             : 0;
}

BOOL WINAPI IcmpCloseHandleOnFirstUse(HANDLE icmp) {
  auto* const real = Found<BOOL WINAPI(HANDLE)>(icmpCloseHandle);
  return real != nullptr ? real(icmp) : FALSE;
}

void ForgetCallsOfSystemDlls() {
  for (LateCall* call : {&messageBox, &icmpCreateFile, &icmpSendEcho, &icmpCloseHandle}) {
    call->address.store(nullptr, std::memory_order_release);
  }
}

}  // namespace zepra::platform::win32
