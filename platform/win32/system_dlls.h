// user32, iphlpapi and ws2_32, taken in when their first call comes instead of when
// ZEPRA.dll loads: a message box is shown only when a serial link fails, the ICMP functions
// serve PingHost alone and the sockets the host functions, while loading them with the DLL
// (user32 above all) costs every host application most of its load time. The call table's
// entries for their calls start as the functions below, which load the DLL from the system
// folder (LoadLibraryExW with LOAD_LIBRARY_SEARCH_SYSTEM32, so no copy beside the application
// is taken), find the call, keep it for the life of the process and make it. Never under the
// loader lock: ZEPRA.dll's notifications call nothing, and every first use is an exported
// call's.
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

// ws2_32 likewise: the compute and serial functions, which most applications call first,
// need no sockets. Without it WSAStartup returns the loader's code (the host functions
// report a socket library that cannot start) and every other call fails as on a socket that
// is not one, with the loader's code as the thread's last error.
int WSAAPI WSAStartupOnFirstUse(WORD version, LPWSADATA description);
int WSAAPI WSACleanupOnFirstUse();
SOCKET WSAAPI WSASocketAOnFirstUse(int family, int type, int protocol,
                                   LPWSAPROTOCOL_INFOA protocolInfo, GROUP group, DWORD flags);
unsigned long WSAAPI inet_addrOnFirstUse(const char* text);
u_short WSAAPI htonsOnFirstUse(u_short value);
int WSAAPI WSAConnectOnFirstUse(SOCKET socket, const sockaddr* address, int size,
                                LPWSABUF callerData, LPWSABUF calleeData, LPQOS socketQos,
                                LPQOS groupQos);
int WSAAPI sendOnFirstUse(SOCKET socket, const char* data, int count, int flags);
int WSAAPI recvOnFirstUse(SOCKET socket, char* buffer, int count, int flags);
int WSAAPI selectOnFirstUse(int ignored, fd_set* readable, fd_set* writable, fd_set* failed,
                            PTIMEVAL limit);
int WSAAPI setsockoptOnFirstUse(SOCKET socket, int level, int name, const char* value,
                                int size);
int WSAAPI WSAFDIsSetOnFirstUse(SOCKET socket, fd_set* set);
int WSAAPI closesocketOnFirstUse(SOCKET socket);
int WSAAPI WSAGetLastErrorOnFirstUse();

// Whether a code is the loader's for a DLL or a call that could not be had.
[[nodiscard]] inline bool IsLoadFailure(DWORD code) {
  return code == ERROR_MOD_NOT_FOUND || code == ERROR_PROC_NOT_FOUND;
}

// For tests: the calls found so far are forgotten, so that the next use of each loads and
// looks again (through the table in force). Not thread-safe: call it while no other thread
// is in the library.
void ForgetCallsOfSystemDlls();

}  // namespace zepra::platform::win32
