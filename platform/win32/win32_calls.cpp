// The Windows backend's table of calls, filled with the real ones.
#include "platform/win32/win32_calls.h"

#include "platform/win32/system_dlls.h"

namespace zepra::platform::win32 {
namespace {

// Constant-initialised, as the import thunks' addresses are known at link time: no work at
// load and no order of initialisation to get wrong. A line to each kind of call. user32's,
// iphlpapi's and ws2_32's calls start as the functions that take their DLL in at first
// use: the DLL imports none of them.
// clang-format off
constexpr Win32Calls kReal{
    .GetLastError = ::GetLastError, .SetLastError = ::SetLastError,
    .CloseHandle = ::CloseHandle, .CreateEventA = ::CreateEventA, .ResetEvent = ::ResetEvent,
    .WaitForSingleObject = ::WaitForSingleObject,
    .GetOverlappedResult = ::GetOverlappedResult, .CancelIoEx = ::CancelIoEx,
    .CreateFileA = ::CreateFileA, .CreateFileW = ::CreateFileW, .ReOpenFile = ::ReOpenFile,
    .GetFileType = ::GetFileType, .GetFileSizeEx = ::GetFileSizeEx,
    .GetFileInformationByHandle = ::GetFileInformationByHandle,
    .GetFileInformationByHandleEx = ::GetFileInformationByHandleEx,
    .SetFilePointerEx = ::SetFilePointerEx, .SetEndOfFile = ::SetEndOfFile,
    .ReadFile = ::ReadFile, .WriteFile = ::WriteFile, .FlushFileBuffers = ::FlushFileBuffers,
    .LockFileEx = ::LockFileEx, .UnlockFileEx = ::UnlockFileEx,
    .GetFullPathNameW = ::GetFullPathNameW,
    .SetCommMask = ::SetCommMask, .SetupComm = ::SetupComm, .PurgeComm = ::PurgeComm,
    .SetCommTimeouts = ::SetCommTimeouts, .GetCommState = ::GetCommState,
    .SetCommState = ::SetCommState, .ClearCommError = ::ClearCommError,
    .EscapeCommFunction = ::EscapeCommFunction, .WaitCommEvent = ::WaitCommEvent,
    .MultiByteToWideChar = ::MultiByteToWideChar,
    .WideCharToMultiByte = ::WideCharToMultiByte,
    .GetEnvironmentVariableW = ::GetEnvironmentVariableW, .Sleep = ::Sleep,
    .QueryPerformanceCounter = ::QueryPerformanceCounter,
    .QueryPerformanceFrequency = ::QueryPerformanceFrequency, .GetLocalTime = ::GetLocalTime,
    .GetCurrentProcessId = ::GetCurrentProcessId, .GetCurrentThreadId = ::GetCurrentThreadId,
    .OutputDebugStringA = ::OutputDebugStringA,
    .AcquireSRWLockExclusive = ::AcquireSRWLockExclusive,
    .ReleaseSRWLockExclusive = ::ReleaseSRWLockExclusive,
    .LoadLibraryExW = ::LoadLibraryExW, .GetProcAddress = ::GetProcAddress,
    .FreeLibrary = ::FreeLibrary,
    .MessageBoxA = MessageBoxAOnFirstUse,
    .WSAStartup = WSAStartupOnFirstUse, .WSACleanup = WSACleanupOnFirstUse,
    .WSASocketA = WSASocketAOnFirstUse, .inet_addr = inet_addrOnFirstUse,
    .htons = htonsOnFirstUse, .WSAConnect = WSAConnectOnFirstUse,
    .send = sendOnFirstUse, .recv = recvOnFirstUse, .select = selectOnFirstUse,
    .setsockopt = setsockoptOnFirstUse, .WSAFDIsSet = WSAFDIsSetOnFirstUse,
    .closesocket = closesocketOnFirstUse, .WSAGetLastError = WSAGetLastErrorOnFirstUse,
    .IcmpCreateFile = IcmpCreateFileOnFirstUse, .IcmpSendEcho = IcmpSendEchoOnFirstUse,
    .IcmpCloseHandle = IcmpCloseHandleOnFirstUse,
};
// clang-format on

constinit Win32Calls installed = kReal;

}  // namespace

Win32Calls& InstalledWin32Calls() { return installed; }

}  // namespace zepra::platform::win32
