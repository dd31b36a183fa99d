// The calls of user32, iphlpapi and ws2_32, taken in at their first use.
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
        InstalledWin32Calls().LoadLibraryExW(call.dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return nullptr;
    address = InstalledWin32Calls().GetProcAddress(module, call.name);
    if (address == nullptr) {
      const DWORD code = InstalledWin32Calls().GetLastError();
      InstalledWin32Calls().FreeLibrary(module);
      InstalledWin32Calls().SetLastError(code);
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
  return real != nullptr ? real(icmp, address, requestData, requestSize, options, reply,
                                replySize, timeoutMs)
                         : 0;
}

BOOL WINAPI IcmpCloseHandleOnFirstUse(HANDLE icmp) {
  auto* const real = Found<BOOL WINAPI(HANDLE)>(icmpCloseHandle);
  return real != nullptr ? real(icmp) : FALSE;
}

// One ws2_32 call, exported as `exported`: `failed` is its result when ws2_32 or the call
// cannot be had (the loader's code is then the thread's last error).
#define ZEPRA_WINSOCK_ON_FIRST_USE(name, exported, result, failed, parameters, arguments) \
  namespace {                                                                             \
  constinit LateCall name##Call{L"ws2_32.dll", exported};                                 \
  }                                                                                       \
  result WSAAPI name##OnFirstUse parameters {                                             \
    auto* const real = Found<result WSAAPI parameters>(name##Call);                       \
    return real != nullptr ? real arguments : (failed);                                   \
  }

ZEPRA_WINSOCK_ON_FIRST_USE(WSAStartup, "WSAStartup", int,
                           static_cast<int>(InstalledWin32Calls().GetLastError()),
                           (WORD version, LPWSADATA description), (version, description))
ZEPRA_WINSOCK_ON_FIRST_USE(WSACleanup, "WSACleanup", int, SOCKET_ERROR, (), ())
ZEPRA_WINSOCK_ON_FIRST_USE(WSASocketA, "WSASocketA", SOCKET, INVALID_SOCKET,
                           (int family, int type, int protocol,
                            LPWSAPROTOCOL_INFOA protocolInfo, GROUP group, DWORD flags),
                           (family, type, protocol, protocolInfo, group, flags))
ZEPRA_WINSOCK_ON_FIRST_USE(inet_addr, "inet_addr", unsigned long, INADDR_NONE,
                           (const char* text), (text))
// Network order is big-endian, every Windows machine little-endian: ws2_32's own swap.
ZEPRA_WINSOCK_ON_FIRST_USE(htons, "htons", u_short,
                           static_cast<u_short>((value << 8) | (value >> 8)), (u_short value),
                           (value))
ZEPRA_WINSOCK_ON_FIRST_USE(WSAConnect, "WSAConnect", int, SOCKET_ERROR,
                           (SOCKET socket, const sockaddr* address, int size,
                            LPWSABUF callerData, LPWSABUF calleeData, LPQOS socketQos,
                            LPQOS groupQos),
                           (socket, address, size, callerData, calleeData, socketQos, groupQos))
ZEPRA_WINSOCK_ON_FIRST_USE(send, "send", int, SOCKET_ERROR,
                           (SOCKET socket, const char* data, int count, int flags),
                           (socket, data, count, flags))
ZEPRA_WINSOCK_ON_FIRST_USE(recv, "recv", int, SOCKET_ERROR,
                           (SOCKET socket, char* buffer, int count, int flags),
                           (socket, buffer, count, flags))
ZEPRA_WINSOCK_ON_FIRST_USE(select, "select", int, SOCKET_ERROR,
                           (int ignored, fd_set* readable, fd_set* writable, fd_set* failed,
                            PTIMEVAL limit),
                           (ignored, readable, writable, failed, limit))
ZEPRA_WINSOCK_ON_FIRST_USE(setsockopt, "setsockopt", int, SOCKET_ERROR,
                           (SOCKET socket, int level, int name, const char* value, int size),
                           (socket, level, name, value, size))
ZEPRA_WINSOCK_ON_FIRST_USE(WSAFDIsSet, "__WSAFDIsSet", int, 0, (SOCKET socket, fd_set* set),
                           (socket, set))
ZEPRA_WINSOCK_ON_FIRST_USE(closesocket, "closesocket", int, SOCKET_ERROR, (SOCKET socket),
                           (socket))
ZEPRA_WINSOCK_ON_FIRST_USE(WSAGetLastError, "WSAGetLastError", int,
                           static_cast<int>(InstalledWin32Calls().GetLastError()), (), ())
#undef ZEPRA_WINSOCK_ON_FIRST_USE

void ForgetCallsOfSystemDlls() {
  for (LateCall* call :
       {&messageBox, &icmpCreateFile, &icmpSendEcho, &icmpCloseHandle, &WSAStartupCall,
        &WSACleanupCall, &WSASocketACall, &inet_addrCall, &htonsCall, &WSAConnectCall,
        &sendCall, &recvCall, &selectCall, &setsockoptCall, &WSAFDIsSetCall, &closesocketCall,
        &WSAGetLastErrorCall}) {
    call->address.store(nullptr, std::memory_order_release);
  }
}

}  // namespace zepra::platform::win32
