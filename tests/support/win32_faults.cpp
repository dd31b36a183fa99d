// The counting and failing table of Windows calls, and its ledger of handles.
#include "tests/support/win32_faults.h"

#include <algorithm>
#include <mutex>

#include "tests/support/call_plan.h"

namespace zepra::testing {
namespace {

using platform::win32::InstalledWin32Calls;
using platform::win32::Win32Calls;

// The plan of the installed Win32Faults: which call fails, and how; the calls beneath it,
// its ledger, and the operations that a fault left "pending". Calls come from the
// backend's threads and from the comm-driver model's, so it is guarded.
struct Plan {
  CallPlan calls;
  std::mutex guard;  // guards what follows, except `beneath`, set before the calls
  Win32Calls beneath{};
  Win32Fault fault;
  HandleLedger ledger;
  // Operations that a fault left pending, by their record: the code their end gives.
  std::map<const OVERLAPPED*, DWORD> pendingFailures;
};

Plan& ThePlan() {
  static Plan plan;
  return plan;
}

const Win32Calls& Beneath() { return ThePlan().beneath; }

DWORD PlannedCode() {
  Plan& plan = ThePlan();
  const std::lock_guard<std::mutex> hold(plan.guard);
  return plan.fault.code;
}

// Counts the call; true when it is the one the plan fails (its fault in *fault).
bool Fails(const char* name, Win32Fault* fault = nullptr) {
  Plan& plan = ThePlan();
  if (!plan.calls.Fails(name)) return false;
  if (fault != nullptr) {
    const std::lock_guard<std::mutex> hold(plan.guard);
    *fault = plan.fault;
  }
  return true;
}

// The failure value of a call, with the planned code left for GetLastError.
template <typename Result>
Result FailWith(Result failure) {
  ::SetLastError(PlannedCode());
  return failure;
}

template <typename Result>
Result FailSocketCall(Result failure) {
  ::WSASetLastError(static_cast<int>(PlannedCode()));
  return failure;
}

void Opened(ULONG_PTR value, const char* by) {
  Plan& plan = ThePlan();
  const std::lock_guard<std::mutex> hold(plan.guard);
  plan.ledger.open[value] = by;
  ++plan.ledger.opened;
}

// A close of `value` by `by`, which may close only what `kinds` opened.
void Closed(ULONG_PTR value, const char* by, std::initializer_list<std::string> kinds) {
  Plan& plan = ThePlan();
  const std::lock_guard<std::mutex> hold(plan.guard);
  const auto found = plan.ledger.open.find(value);
  if (found == plan.ledger.open.end()) {
    plan.ledger.strays.push_back(std::string(by) + " of a value not open");
    return;
  }
  if (std::find(kinds.begin(), kinds.end(), found->second) == kinds.end()) {
    plan.ledger.strays.push_back(std::string(by) + " of what " + found->second + " opened");
  }
  plan.ledger.open.erase(found);
}

ULONG_PTR Value(HANDLE handle) { return reinterpret_cast<ULONG_PTR>(handle); }
ULONG_PTR Value(SOCKET socket) { return socket; }

// ---- Calls that fail with their failure value and the code -------------------------------

#define ZEPRA_FAULTY(member, result, failure, params, args) \
  result WINAPI Faulty_##member params {                    \
    if (Fails(#member)) return FailWith<result>(failure);   \
    return Beneath().member args;                           \
  }
#define ZEPRA_FAULTY_SOCKET(member, result, failure, params, args) \
  result WSAAPI Faulty_##member params {                           \
    if (Fails(#member)) return FailSocketCall<result>(failure);    \
    return Beneath().member args;                                  \
  }
// Calls that cannot fail: recorded only.
#define ZEPRA_COUNTED(member, result, params, args) \
  result WINAPI Faulty_##member params {            \
    ThePlan().calls.Record(#member);                \
    return Beneath().member args;                   \
  }

ZEPRA_FAULTY(ResetEvent, BOOL, FALSE, (HANDLE e), (e))
ZEPRA_FAULTY(WaitForSingleObject, DWORD, WAIT_FAILED, (HANDLE h, DWORD ms), (h, ms))
ZEPRA_FAULTY(CancelIoEx, BOOL, FALSE, (HANDLE h, LPOVERLAPPED o), (h, o))
ZEPRA_FAULTY(GetFileType, DWORD, FILE_TYPE_UNKNOWN, (HANDLE h), (h))
ZEPRA_FAULTY(GetFileSizeEx, BOOL, FALSE, (HANDLE h, PLARGE_INTEGER s), (h, s))
ZEPRA_FAULTY(GetFileInformationByHandle, BOOL, FALSE,
             (HANDLE h, LPBY_HANDLE_FILE_INFORMATION i), (h, i))
ZEPRA_FAULTY(GetFileInformationByHandleEx, BOOL, FALSE,
             (HANDLE h, FILE_INFO_BY_HANDLE_CLASS k, LPVOID i, DWORD s), (h, k, i, s))
ZEPRA_FAULTY(SetFilePointerEx, BOOL, FALSE,
             (HANDLE h, LARGE_INTEGER d, PLARGE_INTEGER p, DWORD m), (h, d, p, m))
ZEPRA_FAULTY(SetEndOfFile, BOOL, FALSE, (HANDLE h), (h))
ZEPRA_FAULTY(FlushFileBuffers, BOOL, FALSE, (HANDLE h), (h))
ZEPRA_FAULTY(LockFileEx, BOOL, FALSE,
             (HANDLE h, DWORD f, DWORD r, DWORD l, DWORD u, LPOVERLAPPED o), (h, f, r, l, u, o))
ZEPRA_FAULTY(UnlockFileEx, BOOL, FALSE, (HANDLE h, DWORD r, DWORD l, DWORD u, LPOVERLAPPED o),
             (h, r, l, u, o))
ZEPRA_FAULTY(GetFullPathNameW, DWORD, 0, (LPCWSTR p, DWORD n, LPWSTR b, LPWSTR* f),
             (p, n, b, f))
ZEPRA_FAULTY(SetCommMask, BOOL, FALSE, (HANDLE h, DWORD m), (h, m))
ZEPRA_FAULTY(SetupComm, BOOL, FALSE, (HANDLE h, DWORD i, DWORD o), (h, i, o))
ZEPRA_FAULTY(PurgeComm, BOOL, FALSE, (HANDLE h, DWORD f), (h, f))
ZEPRA_FAULTY(SetCommTimeouts, BOOL, FALSE, (HANDLE h, LPCOMMTIMEOUTS t), (h, t))
ZEPRA_FAULTY(GetCommState, BOOL, FALSE, (HANDLE h, LPDCB d), (h, d))
ZEPRA_FAULTY(SetCommState, BOOL, FALSE, (HANDLE h, LPDCB d), (h, d))
ZEPRA_FAULTY(ClearCommError, BOOL, FALSE, (HANDLE h, LPDWORD e, LPCOMSTAT s), (h, e, s))
ZEPRA_FAULTY(EscapeCommFunction, BOOL, FALSE, (HANDLE h, DWORD f), (h, f))
ZEPRA_FAULTY(MultiByteToWideChar, int, 0, (UINT c, DWORD f, LPCCH t, int b, LPWSTR w, int u),
             (c, f, t, b, w, u))
ZEPRA_FAULTY(WideCharToMultiByte, int, 0,
             (UINT c, DWORD f, LPCWCH w, int u, LPSTR t, int b, LPCCH d, LPBOOL used),
             (c, f, w, u, t, b, d, used))
ZEPRA_FAULTY(GetEnvironmentVariableW, DWORD, 0, (LPCWSTR n, LPWSTR b, DWORD u), (n, b, u))
ZEPRA_FAULTY(GetProcAddress, FARPROC, nullptr, (HMODULE m, LPCSTR n), (m, n))
ZEPRA_FAULTY(MessageBoxA, int, 0, (HWND o, LPCSTR t, LPCSTR c, UINT y), (o, t, c, y))
ZEPRA_FAULTY(IcmpSendEcho, DWORD, 0,
             (HANDLE h, IPAddr a, LPVOID d, WORD s, PIP_OPTION_INFORMATION o, LPVOID r, DWORD z,
              DWORD t),
             (h, a, d, s, o, r, z, t))
ZEPRA_COUNTED(Sleep, void, (DWORD ms), (ms))
ZEPRA_COUNTED(GetLocalTime, void, (LPSYSTEMTIME t), (t))
ZEPRA_COUNTED(OutputDebugStringA, void, (LPCSTR t), (t))

ZEPRA_FAULTY_SOCKET(WSAConnect, int, SOCKET_ERROR,
                    (SOCKET s, const sockaddr* a, int n, LPWSABUF c, LPWSABUF e, LPQOS q,
                     LPQOS g),
                    (s, a, n, c, e, q, g))
ZEPRA_FAULTY_SOCKET(send, int, SOCKET_ERROR, (SOCKET s, const char* d, int n, int f),
                    (s, d, n, f))
ZEPRA_FAULTY_SOCKET(recv, int, SOCKET_ERROR, (SOCKET s, char* b, int n, int f), (s, b, n, f))
ZEPRA_FAULTY_SOCKET(setsockopt, int, SOCKET_ERROR,
                    (SOCKET s, int l, int n, const char* v, int z), (s, l, n, v, z))
ZEPRA_FAULTY_SOCKET(select, int, SOCKET_ERROR,
                    (int i, fd_set* r, fd_set* w, fd_set* e, PTIMEVAL t), (i, r, w, e, t))

#undef ZEPRA_FAULTY
#undef ZEPRA_FAULTY_SOCKET
#undef ZEPRA_COUNTED

// inet_addr reports a text that is no address, and nothing else, as INADDR_NONE.
unsigned long WSAAPI Faulty_inet_addr(const char* text) {
  if (Fails("inet_addr")) return INADDR_NONE;
  return Beneath().inet_addr(text);
}

// WSAStartup returns its code rather than leaving it.
int WSAAPI Faulty_WSAStartup(WORD version, LPWSADATA description) {
  if (Fails("WSAStartup")) return static_cast<int>(PlannedCode());
  const int result = Beneath().WSAStartup(version, description);
  if (result == 0) {
    Plan& plan = ThePlan();
    const std::lock_guard<std::mutex> hold(plan.guard);
    ++plan.ledger.socketLibraryStarts;
  }
  return result;
}

// ---- Opens: the ledger keeps what they give ---------------------------------------------

#define ZEPRA_OPENING(member, result, invalid, fail, params, args) \
  result WINAPI Faulty_##member params {                           \
    if (Fails(#member)) return fail(invalid);                      \
    const result opened = Beneath().member args;                   \
    if (opened != (invalid)) Opened(Value(opened), #member);       \
    return opened;                                                 \
  }

ZEPRA_OPENING(CreateFileA, HANDLE, INVALID_HANDLE_VALUE, FailWith,
              (LPCSTR n, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES y, DWORD d, DWORD f, HANDLE t),
              (n, a, s, y, d, f, t))
ZEPRA_OPENING(CreateFileW, HANDLE, INVALID_HANDLE_VALUE, FailWith,
              (LPCWSTR n, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES y, DWORD d, DWORD f,
               HANDLE t),
              (n, a, s, y, d, f, t))
ZEPRA_OPENING(ReOpenFile, HANDLE, INVALID_HANDLE_VALUE, FailWith,
              (HANDLE h, DWORD a, DWORD s, DWORD f), (h, a, s, f))
ZEPRA_OPENING(CreateEventA, HANDLE, HANDLE{nullptr}, FailWith,
              (LPSECURITY_ATTRIBUTES y, BOOL m, BOOL i, LPCSTR n), (y, m, i, n))
ZEPRA_OPENING(IcmpCreateFile, HANDLE, INVALID_HANDLE_VALUE, FailWith, (), ())
ZEPRA_OPENING(WSASocketA, SOCKET, INVALID_SOCKET, FailSocketCall,
              (int f, int t, int p, LPWSAPROTOCOL_INFOA i, GROUP g, DWORD l),
              (f, t, p, i, g, l))

#undef ZEPRA_OPENING

// ---- The loader: the ledger counts the references to each module -----------------------

HMODULE WINAPI Faulty_LoadLibraryExW(LPCWSTR n, HANDLE r, DWORD f) {
  if (Fails("LoadLibraryExW")) return FailWith<HMODULE>(nullptr);
  const HMODULE module = Beneath().LoadLibraryExW(n, r, f);
  if (module != nullptr) {
    Plan& plan = ThePlan();
    const std::lock_guard<std::mutex> hold(plan.guard);
    ++plan.ledger.moduleReferences[Value(module)];
  }
  return module;
}

BOOL WINAPI Faulty_FreeLibrary(HMODULE m) {
  if (Fails("FreeLibrary")) return FailWith(FALSE);
  {
    Plan& plan = ThePlan();
    const std::lock_guard<std::mutex> hold(plan.guard);
    const auto found = plan.ledger.moduleReferences.find(Value(m));
    if (found == plan.ledger.moduleReferences.end()) {
      plan.ledger.strays.push_back("FreeLibrary of a module not loaded");
    } else if (--found->second == 0) {
      plan.ledger.moduleReferences.erase(found);
    }
  }
  return Beneath().FreeLibrary(m);
}

// ---- Closes: a failed one has released all the same ------------------------------------
// What they release is gone whatever they report (as a close is on Linux, and as the
// POSIX table's faults have it), so the release goes on beneath and then fails.

BOOL WINAPI Faulty_CloseHandle(HANDLE h) {
  const bool fails = Fails("CloseHandle");
  const BOOL closed = Beneath().CloseHandle(h);
  if (closed)
    Closed(Value(h), "CloseHandle",
           {"CreateFileA", "CreateFileW", "ReOpenFile", "CreateEventA"});
  return fails ? FailWith(FALSE) : closed;
}

BOOL WINAPI Faulty_IcmpCloseHandle(HANDLE h) {
  const bool fails = Fails("IcmpCloseHandle");
  const BOOL closed = Beneath().IcmpCloseHandle(h);
  if (closed) Closed(Value(h), "IcmpCloseHandle", {"IcmpCreateFile"});
  return fails ? FailWith(FALSE) : closed;
}

int WSAAPI Faulty_closesocket(SOCKET s) {
  const bool fails = Fails("closesocket");
  const int closed = Beneath().closesocket(s);
  if (closed == 0) Closed(Value(s), "closesocket", {"WSASocketA"});
  return fails ? FailSocketCall(SOCKET_ERROR) : closed;
}

int WSAAPI Faulty_WSACleanup() {
  const bool fails = Fails("WSACleanup");
  const int stopped = Beneath().WSACleanup();
  if (stopped == 0) {
    Plan& plan = ThePlan();
    const std::lock_guard<std::mutex> hold(plan.guard);
    if (--plan.ledger.socketLibraryStarts < 0) {
      plan.ledger.strays.emplace_back("WSACleanup without a start");
      plan.ledger.socketLibraryStarts = 0;
    }
  }
  return fails ? FailSocketCall(SOCKET_ERROR) : stopped;
}

// ---- Overlapped operations: a fault may leave them pending, to fail at their end --------

// A new operation on `record` (null: a synchronous one) replaces a failure planted there.
void Restarted(const OVERLAPPED* record) {
  Plan& plan = ThePlan();
  const std::lock_guard<std::mutex> hold(plan.guard);
  plan.pendingFailures.erase(record);
}

// The planned fault of an overlapped start: the failure at once, or ERROR_IO_PENDING with
// the record's event set and the failure kept for its GetOverlappedResult.
BOOL FailStart(Win32Fault fault, LPOVERLAPPED record) {
  if (!fault.afterPending || record == nullptr) return FailWith(FALSE);
  {
    Plan& plan = ThePlan();
    const std::lock_guard<std::mutex> hold(plan.guard);
    plan.pendingFailures[record] = fault.code;
  }
  if (record->hEvent != nullptr) ::SetEvent(record->hEvent);
  ::SetLastError(ERROR_IO_PENDING);
  return FALSE;
}

BOOL WINAPI Faulty_ReadFile(HANDLE h, LPVOID b, DWORD n, LPDWORD d, LPOVERLAPPED o) {
  Restarted(o);
  Win32Fault fault;
  if (Fails("ReadFile", &fault)) return FailStart(fault, o);
  return Beneath().ReadFile(h, b, n, d, o);
}

BOOL WINAPI Faulty_WriteFile(HANDLE h, LPCVOID b, DWORD n, LPDWORD d, LPOVERLAPPED o) {
  Restarted(o);
  Win32Fault fault;
  if (Fails("WriteFile", &fault)) return FailStart(fault, o);
  return Beneath().WriteFile(h, b, n, d, o);
}

BOOL WINAPI Faulty_WaitCommEvent(HANDLE h, LPDWORD e, LPOVERLAPPED o) {
  Restarted(o);
  Win32Fault fault;
  if (Fails("WaitCommEvent", &fault)) return FailStart(fault, o);
  return Beneath().WaitCommEvent(h, e, o);
}

BOOL WINAPI Faulty_GetOverlappedResult(HANDLE h, LPOVERLAPPED o, LPDWORD d, BOOL w) {
  {
    Plan& plan = ThePlan();
    const std::lock_guard<std::mutex> hold(plan.guard);
    const auto planted = plan.pendingFailures.find(o);
    if (planted != plan.pendingFailures.end()) {
      plan.calls.Record("GetOverlappedResult");  // the end of a fault planned already
      const DWORD code = planted->second;
      plan.pendingFailures.erase(planted);
      *d = 0;
      ::SetLastError(code);
      return FALSE;
    }
  }
  if (Fails("GetOverlappedResult")) return FailWith(FALSE);
  return Beneath().GetOverlappedResult(h, o, d, w);
}

// ---- Not counted: the last error, the clock, the lock, the ids, FD_ISSET ----------------

DWORD WINAPI Passing_GetLastError() { return Beneath().GetLastError(); }
void WINAPI Passing_SetLastError(DWORD code) { Beneath().SetLastError(code); }
int WSAAPI Passing_WSAGetLastError() { return Beneath().WSAGetLastError(); }
BOOL WINAPI Passing_QueryPerformanceCounter(LARGE_INTEGER* c) {
  return Beneath().QueryPerformanceCounter(c);
}
BOOL WINAPI Passing_QueryPerformanceFrequency(LARGE_INTEGER* f) {
  return Beneath().QueryPerformanceFrequency(f);
}
DWORD WINAPI Passing_GetCurrentProcessId() { return Beneath().GetCurrentProcessId(); }
DWORD WINAPI Passing_GetCurrentThreadId() { return Beneath().GetCurrentThreadId(); }
void WINAPI Passing_AcquireSRWLockExclusive(PSRWLOCK l) {
  Beneath().AcquireSRWLockExclusive(l);
}
void WINAPI Passing_ReleaseSRWLockExclusive(PSRWLOCK l) {
  Beneath().ReleaseSRWLockExclusive(l);
}
u_short WSAAPI Passing_htons(u_short v) { return Beneath().htons(v); }
int WSAAPI Passing_WSAFDIsSet(SOCKET s, fd_set* set) { return Beneath().WSAFDIsSet(s, set); }

// clang-format off
constexpr Win32Calls kFaulty{
    .GetLastError = Passing_GetLastError, .SetLastError = Passing_SetLastError,
    .CloseHandle = Faulty_CloseHandle, .CreateEventA = Faulty_CreateEventA,
    .ResetEvent = Faulty_ResetEvent, .WaitForSingleObject = Faulty_WaitForSingleObject,
    .GetOverlappedResult = Faulty_GetOverlappedResult, .CancelIoEx = Faulty_CancelIoEx,
    .CreateFileA = Faulty_CreateFileA, .CreateFileW = Faulty_CreateFileW,
    .ReOpenFile = Faulty_ReOpenFile, .GetFileType = Faulty_GetFileType,
    .GetFileSizeEx = Faulty_GetFileSizeEx,
    .GetFileInformationByHandle = Faulty_GetFileInformationByHandle,
    .GetFileInformationByHandleEx = Faulty_GetFileInformationByHandleEx,
    .SetFilePointerEx = Faulty_SetFilePointerEx,
    .SetEndOfFile = Faulty_SetEndOfFile, .ReadFile = Faulty_ReadFile,
    .WriteFile = Faulty_WriteFile, .FlushFileBuffers = Faulty_FlushFileBuffers,
    .LockFileEx = Faulty_LockFileEx, .UnlockFileEx = Faulty_UnlockFileEx,
    .GetFullPathNameW = Faulty_GetFullPathNameW,
    .SetCommMask = Faulty_SetCommMask, .SetupComm = Faulty_SetupComm,
    .PurgeComm = Faulty_PurgeComm, .SetCommTimeouts = Faulty_SetCommTimeouts,
    .GetCommState = Faulty_GetCommState, .SetCommState = Faulty_SetCommState,
    .ClearCommError = Faulty_ClearCommError, .EscapeCommFunction = Faulty_EscapeCommFunction,
    .WaitCommEvent = Faulty_WaitCommEvent,
    .MultiByteToWideChar = Faulty_MultiByteToWideChar,
    .WideCharToMultiByte = Faulty_WideCharToMultiByte,
    .GetEnvironmentVariableW = Faulty_GetEnvironmentVariableW, .Sleep = Faulty_Sleep,
    .QueryPerformanceCounter = Passing_QueryPerformanceCounter,
    .QueryPerformanceFrequency = Passing_QueryPerformanceFrequency,
    .GetLocalTime = Faulty_GetLocalTime,
    .GetCurrentProcessId = Passing_GetCurrentProcessId,
    .GetCurrentThreadId = Passing_GetCurrentThreadId,
    .OutputDebugStringA = Faulty_OutputDebugStringA,
    .AcquireSRWLockExclusive = Passing_AcquireSRWLockExclusive,
    .ReleaseSRWLockExclusive = Passing_ReleaseSRWLockExclusive,
    .LoadLibraryExW = Faulty_LoadLibraryExW, .GetProcAddress = Faulty_GetProcAddress,
    .FreeLibrary = Faulty_FreeLibrary,
    .MessageBoxA = Faulty_MessageBoxA,
    .WSAStartup = Faulty_WSAStartup, .WSACleanup = Faulty_WSACleanup,
    .WSASocketA = Faulty_WSASocketA, .inet_addr = Faulty_inet_addr, .htons = Passing_htons,
    .WSAConnect = Faulty_WSAConnect, .send = Faulty_send, .recv = Faulty_recv,
    .select = Faulty_select, .setsockopt = Faulty_setsockopt,
    .WSAFDIsSet = Passing_WSAFDIsSet,
    .closesocket = Faulty_closesocket, .WSAGetLastError = Passing_WSAGetLastError,
    .IcmpCreateFile = Faulty_IcmpCreateFile, .IcmpSendEcho = Faulty_IcmpSendEcho,
    .IcmpCloseHandle = Faulty_IcmpCloseHandle,
};
// clang-format on

// A fresh plan over `beneath`.
void ResetPlan(const Win32Calls& beneath) {
  Plan& plan = ThePlan();
  plan.calls.Clear();
  const std::lock_guard<std::mutex> hold(plan.guard);
  plan.beneath = beneath;
  plan.fault = {};
  plan.ledger = {};
  plan.pendingFailures.clear();
}

// The table beneath a new Win32Faults: the one in force, taken before the counting one
// replaces it.
const Win32Calls& TakeBeneath() {
  ResetPlan(InstalledWin32Calls());
  return kFaulty;
}

}  // namespace

int HandleLedger::ModuleReferences() const {
  int references = 0;
  for (const auto& [module, count] : moduleReferences) references += count;
  return references;
}

::testing::AssertionResult HandleLedger::Balanced() const {
  if (open.empty() && socketLibraryStarts == 0 && strays.empty()) {
    return ::testing::AssertionSuccess();
  }
  auto failure = ::testing::AssertionFailure();
  for (const auto& [value, by] : open) failure << "open from " << by << ": " << value << "; ";
  if (socketLibraryStarts != 0) failure << socketLibraryStarts << " socket library starts; ";
  for (const auto& stray : strays) failure << stray << "; ";
  return failure;
}

// One at a time: the plan is the process's.
Win32Faults::Win32Faults() : installed_(TakeBeneath()) {}

Win32Faults::~Win32Faults() { ThePlan().calls.Clear(); }

Win32Calls& Win32Faults::beneath() { return ThePlan().beneath; }

void Win32Faults::FailNth(std::vector<std::string> names, int number, Win32Fault fault) {
  Plan& plan = ThePlan();
  {
    const std::lock_guard<std::mutex> hold(plan.guard);
    plan.fault = fault;
  }
  plan.calls.Arm(std::move(names), number);
}

bool Win32Faults::plannedFaultHit() const { return ThePlan().calls.hit(); }

std::vector<std::string> Win32Faults::Calls() const { return ThePlan().calls.Calls(); }

std::vector<std::string> Win32Faults::Calls(const std::vector<std::string>& names) const {
  return ThePlan().calls.Calls(names);
}

HandleLedger Win32Faults::ledger() const {
  Plan& plan = ThePlan();
  const std::lock_guard<std::mutex> hold(plan.guard);
  return plan.ledger;
}

int SweepWin32Faults(const std::vector<std::string>& names,
                     const std::vector<Win32Fault>& faults,
                     const std::function<void(Win32Faults&, Win32Fault, int number)>& scenario,
                     int limit) {
  return SweepNthCalls(faults, limit, "Windows fault sweep", [&](Win32Fault fault, int number) {
    Win32Faults installed;
    installed.FailNth(names, number, fault);
    SCOPED_TRACE("Windows call " + std::to_string(number) + " of the sweep fails with " +
                 std::to_string(fault.code) + (fault.afterPending ? " after pending" : ""));
    scenario(installed, fault, number);
    const bool hit = installed.plannedFaultHit();
    const auto made = installed.Calls(names);
    const std::string failed =
        hit ? made[static_cast<std::size_t>(number - 1)] : std::string("no call");
    EXPECT_TRUE(installed.ledger().Balanced()) << "after a failed " << failed;
    return hit;
  });
}

}  // namespace zepra::testing
