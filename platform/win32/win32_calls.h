// Every Windows call of the Windows backend goes through this table, so that a test can
// replace any of them: fail the n-th ReadFile, send or IcmpSendEcho with the code Windows
// gives there, put a model of a serial driver behind the communications calls, count the
// handles and sockets opened and closed (SQLite's aSyscall way, as its os_win.c does it).
// The entries start as the real calls; each member bears the name of its Windows call.
#pragma once

// The order matters: winsock2.h before windows.h, the IP types before icmpapi.h.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <ipexport.h>
#include <icmpapi.h>
// clang-format on

#include "platform/scoped_replacement.h"

namespace zepra::platform::win32 {

// Laid out by hand: clang-format would break each long entry after its name.
// clang-format off
struct Win32Calls {
  // kernel32: the thread's last error.
  DWORD(WINAPI* GetLastError)();
  void(WINAPI* SetLastError)(DWORD code);

  // kernel32: handles, events, waits and overlapped operations.
  BOOL(WINAPI* CloseHandle)(HANDLE handle);
  HANDLE(WINAPI* CreateEventA)(LPSECURITY_ATTRIBUTES security, BOOL manualReset,
                               BOOL initialState, LPCSTR name);
  BOOL(WINAPI* ResetEvent)(HANDLE event);
  DWORD(WINAPI* WaitForSingleObject)(HANDLE handle, DWORD milliseconds);
  BOOL(WINAPI* GetOverlappedResult)(HANDLE file, LPOVERLAPPED overlapped, LPDWORD done,
                                    BOOL wait);
  BOOL(WINAPI* CancelIoEx)(HANDLE file, LPOVERLAPPED overlapped);

  // kernel32: files and devices.
  HANDLE(WINAPI* CreateFileA)(LPCSTR name, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE templateFile);
  HANDLE(WINAPI* CreateFileW)(LPCWSTR name, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE templateFile);
  HANDLE(WINAPI* ReOpenFile)(HANDLE original, DWORD access, DWORD share, DWORD flags);
  DWORD(WINAPI* GetFileType)(HANDLE file);
  BOOL(WINAPI* GetFileSizeEx)(HANDLE file, PLARGE_INTEGER size);
  BOOL(WINAPI* GetFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
  BOOL(WINAPI* GetFileInformationByHandleEx)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                             LPVOID information, DWORD size);
  BOOL(WINAPI* SetFilePointerEx)(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position,
                                 DWORD method);
  BOOL(WINAPI* SetEndOfFile)(HANDLE file);
  BOOL(WINAPI* ReadFile)(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done,
                         LPOVERLAPPED overlapped);
  BOOL(WINAPI* WriteFile)(HANDLE file, LPCVOID data, DWORD count, LPDWORD done,
                          LPOVERLAPPED overlapped);
  BOOL(WINAPI* FlushFileBuffers)(HANDLE file);
  BOOL(WINAPI* LockFileEx)(HANDLE file, DWORD flags, DWORD reserved, DWORD countLow,
                           DWORD countHigh, LPOVERLAPPED overlapped);
  BOOL(WINAPI* UnlockFileEx)(HANDLE file, DWORD reserved, DWORD countLow, DWORD countHigh,
                             LPOVERLAPPED overlapped);
  DWORD(WINAPI* GetFullPathNameW)(LPCWSTR path, DWORD units, LPWSTR buffer, LPWSTR* filePart);

  // kernel32: the communications calls of a serial device.
  BOOL(WINAPI* SetCommMask)(HANDLE device, DWORD mask);
  BOOL(WINAPI* SetupComm)(HANDLE device, DWORD inputQueue, DWORD outputQueue);
  BOOL(WINAPI* PurgeComm)(HANDLE device, DWORD flags);
  BOOL(WINAPI* SetCommTimeouts)(HANDLE device, LPCOMMTIMEOUTS timeouts);
  BOOL(WINAPI* GetCommState)(HANDLE device, LPDCB dcb);
  BOOL(WINAPI* SetCommState)(HANDLE device, LPDCB dcb);
  BOOL(WINAPI* ClearCommError)(HANDLE device, LPDWORD errors, LPCOMSTAT status);
  BOOL(WINAPI* EscapeCommFunction)(HANDLE device, DWORD function);
  BOOL(WINAPI* WaitCommEvent)(HANDLE device, LPDWORD events, LPOVERLAPPED overlapped);

  // kernel32: text, time, the environment, the process, the lock.
  int(WINAPI* MultiByteToWideChar)(UINT codePage, DWORD flags, LPCCH text, int bytes,
                                   LPWSTR wide, int units);
  int(WINAPI* WideCharToMultiByte)(UINT codePage, DWORD flags, LPCWCH wide, int units,
                                   LPSTR text, int bytes, LPCCH defaultChar,
                                   LPBOOL usedDefault);
  DWORD(WINAPI* GetEnvironmentVariableW)(LPCWSTR name, LPWSTR buffer, DWORD units);
  void(WINAPI* Sleep)(DWORD milliseconds);
  BOOL(WINAPI* QueryPerformanceCounter)(LARGE_INTEGER* counter);
  BOOL(WINAPI* QueryPerformanceFrequency)(LARGE_INTEGER* frequency);
  void(WINAPI* GetLocalTime)(LPSYSTEMTIME time);
  DWORD(WINAPI* GetCurrentProcessId)();
  DWORD(WINAPI* GetCurrentThreadId)();
  void(WINAPI* OutputDebugStringA)(LPCSTR text);
  void(WINAPI* AcquireSRWLockExclusive)(PSRWLOCK lock);
  void(WINAPI* ReleaseSRWLockExclusive)(PSRWLOCK lock);

  // kernel32: the loader, for the DLLs taken in at first use (platform/win32/system_dlls.h).
  HMODULE(WINAPI* LoadLibraryExW)(LPCWSTR name, HANDLE reserved, DWORD flags);
  FARPROC(WINAPI* GetProcAddress)(HMODULE module, LPCSTR name);
  BOOL(WINAPI* FreeLibrary)(HMODULE module);

  // user32, taken in at first use.
  int(WINAPI* MessageBoxA)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

  // ws2_32.
  int(WSAAPI* WSAStartup)(WORD version, LPWSADATA description);
  int(WSAAPI* WSACleanup)();
  SOCKET(WSAAPI* WSASocketA)(int family, int type, int protocol,
                             LPWSAPROTOCOL_INFOA protocolInfo, GROUP group, DWORD flags);
  unsigned long(WSAAPI* inet_addr)(const char* text);
  u_short(WSAAPI* htons)(u_short value);
  int(WSAAPI* WSAConnect)(SOCKET socket, const sockaddr* address, int size, LPWSABUF callerData,
                          LPWSABUF calleeData, LPQOS socketQos, LPQOS groupQos);
  int(WSAAPI* send)(SOCKET socket, const char* data, int count, int flags);
  int(WSAAPI* recv)(SOCKET socket, char* buffer, int count, int flags);
  int(WSAAPI* select)(int ignored, fd_set* readable, fd_set* writable, fd_set* failed,
                      PTIMEVAL limit);
  int(WSAAPI* setsockopt)(SOCKET socket, int level, int name, const char* value, int size);
  int(WSAAPI* WSAFDIsSet)(SOCKET socket, fd_set* set);  // __WSAFDIsSet, FD_ISSET's call
  int(WSAAPI* closesocket)(SOCKET socket);
  int(WSAAPI* WSAGetLastError)();

  // iphlpapi (ICMP.dll forwards to it), taken in at first use.
  HANDLE(WINAPI* IcmpCreateFile)();
  DWORD(WINAPI* IcmpSendEcho)(HANDLE icmp, IPAddr address, LPVOID requestData, WORD requestSize,
                              PIP_OPTION_INFORMATION options, LPVOID reply, DWORD replySize,
                              DWORD timeoutMs);
  BOOL(WINAPI* IcmpCloseHandle)(HANDLE icmp);
};
// clang-format on

// The table in force. Tests replace entries through ScopedWin32Calls only.
Win32Calls& InstalledWin32Calls();

// Installs `replacement` for the object's lifetime. Not thread-safe: install it before the
// calls it should affect, on the thread that makes them.
class ScopedWin32Calls {
 public:
  explicit ScopedWin32Calls(const Win32Calls& replacement)
      : installed_(InstalledWin32Calls(), replacement) {}

 private:
  ScopedReplacement<Win32Calls> installed_;
};

}  // namespace zepra::platform::win32
