// The Windows backend's table of calls, filled with the real ones.
#include "platform/win32/win32_calls.h"

namespace zepra::platform::win32 {
namespace {

// Constant-initialised, as the import thunks' addresses are known at link time: no work at
// load and no order of initialisation to get wrong. A line to each kind of call.
// clang-format off
constexpr Win32Calls kReal{
    .GetLastError = ::GetLastError, .SetLastError = ::SetLastError,
    .CloseHandle = ::CloseHandle, .CreateEventA = ::CreateEventA, .ResetEvent = ::ResetEvent,
    .WaitForSingleObject = ::WaitForSingleObject,
    .GetOverlappedResult = ::GetOverlappedResult, .CancelIoEx = ::CancelIoEx,
    .CreateFileA = ::CreateFileA, .CreateFileW = ::CreateFileW, .ReOpenFile = ::ReOpenFile,
    .GetFileType = ::GetFileType, .GetFileSizeEx = ::GetFileSizeEx,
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
    .MessageBoxA = ::MessageBoxA,
    .WSAStartup = ::WSAStartup, .WSACleanup = ::WSACleanup, .WSASocketA = ::WSASocketA,
    .inet_addr = ::inet_addr, .htons = ::htons, .WSAConnect = ::WSAConnect,
    .send = ::send, .recv = ::recv, .select = ::select, .setsockopt = ::setsockopt,
    .WSAFDIsSet = ::__WSAFDIsSet,
    .closesocket = ::closesocket, .WSAGetLastError = ::WSAGetLastError,
    .IcmpCreateFile = ::IcmpCreateFile, .IcmpSendEcho = ::IcmpSendEcho,
    .IcmpCloseHandle = ::IcmpCloseHandle,
};
// clang-format on

constinit Win32Calls installed = kReal;

}  // namespace

Win32Calls& Calls() { return installed; }

}  // namespace zepra::platform::win32
