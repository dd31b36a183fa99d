// Windows backend of the trace output: GetEnvironmentVariableW, one WriteFile per line on a
// handle with FILE_APPEND_DATA kept open, GetLocalTime, the process and thread ids, trouble
// to the debugger (OutputDebugStringA).
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_calls.h"

namespace zepra::platform::win32 {
namespace {

// The byte that the appenders lock to take turns: near the end of the largest file
// offset, where no trace ever reaches.
constexpr DWORD kTurnByteLow = 0xFFFFFFFE;
constexpr DWORD kTurnByteHigh = 0x7FFFFFFF;

// Puts the thread's last-error code back as the caller left it: PingHost returns it, and
// the serial and socket code reads it after a failure. Even a successful CreateFileW sets
// it (ERROR_ALREADY_EXISTS when the file is there).
class KeptLastError {
 public:
  KeptLastError() : saved_(InstalledWin32Calls().GetLastError()) {}
  ~KeptLastError() { InstalledWin32Calls().SetLastError(saved_); }
  KeptLastError(const KeptLastError&) = delete;
  KeptLastError& operator=(const KeptLastError&) = delete;

 private:
  DWORD saved_;
};

// A UTF-8 text in UTF-16; null when it does not convert or no memory is left.
std::unique_ptr<wchar_t[]> WideFromUtf8(const char* text) {
  return WideText(CP_UTF8, MB_ERR_INVALID_CHARS, text);
}

class Win32TraceOutputApi final : public TraceOutputApi {
 public:
  // The wide environment, so that a path in any script reaches the file; handed on as
  // UTF-8, which AppendOnce converts back.
  bool ReadEnvironment(const char* name, char* buffer, std::size_t size) override {
    const KeptLastError kept;
    const std::unique_ptr<wchar_t[]> wideName = WideFromUtf8(name);
    if (!wideName) return false;
    const DWORD units =
        InstalledWin32Calls().GetEnvironmentVariableW(wideName.get(), nullptr, 0);
    if (units <= 1) return false;  // unset (0), or empty (1: the zero alone)
    std::unique_ptr<wchar_t[]> value(new (std::nothrow) wchar_t[units]);
    if (!value ||
        InstalledWin32Calls().GetEnvironmentVariableW(wideName.get(), value.get(), units) + 1 !=
            units) {
      return false;
    }
    const int bytes = InstalledWin32Calls().WideCharToMultiByte(CP_UTF8, 0, value.get(), -1,
                                                                nullptr, 0, nullptr, nullptr);
    if (bytes <= 0 || static_cast<std::size_t>(bytes) > size) return false;
    return InstalledWin32Calls().WideCharToMultiByte(CP_UTF8, 0, value.get(), -1, buffer, bytes,
                                                     nullptr, nullptr) == bytes;
  }

  bool AppendOnce(const char* path, const void* data, std::size_t count,
                  ErrorCode& failure) override {
    const KeptLastError kept;
    if (file_ != nullptr &&
        (std::strcmp(path, path_) != 0 || (check_ && !StillNamedBy(path)))) {
      CloseFile();
    }
    check_ = false;
    const bool keptFromBefore = file_ != nullptr;
    if (!keptFromBefore && !Open(path, failure)) return false;
    DWORD written = 0;
    if (Write(data, count, written, failure)) return true;
    if (written == 0 && keptFromBefore) {  // nothing written: once more on a new handle
      CloseFile();
      return Open(path, failure) && Write(data, count, written, failure);
    }
    return false;
  }

  void CheckFileAtNextAppend() override { check_ = true; }

  void CloseFile() override {
    if (file_ == nullptr) return;
    const KeptLastError kept;
    InstalledWin32Calls().CloseHandle(file_);
    file_ = nullptr;
  }

  void ReportTrouble(const char* text) override {
    InstalledWin32Calls().OutputDebugStringA(text);
  }

  WallClockTime LocalTime() override {
    SYSTEMTIME local{};
    InstalledWin32Calls().GetLocalTime(&local);
    WallClockTime time;
    time.year = local.wYear;
    time.month = local.wMonth;
    time.day = local.wDay;
    time.hour = local.wHour;
    time.minute = local.wMinute;
    time.second = local.wSecond;
    time.millisecond = local.wMilliseconds;
    return time;
  }

  // Both read the thread's own block: no system call, nothing to keep.
  std::uint32_t ProcessId() override { return InstalledWin32Calls().GetCurrentProcessId(); }
  std::uint32_t ThreadId() override { return InstalledWin32Calls().GetCurrentThreadId(); }

 private:
  bool Open(const char* path, ErrorCode& failure) {
    const std::size_t length = std::strlen(path);
    if (length >= sizeof path_) {  // longer than the trace's own room for its path
      failure = ERROR_FILENAME_EXCED_RANGE;
      return false;
    }
    const std::unique_ptr<wchar_t[]> widePath = WideFromUtf8(path);
    if (!widePath) {
      failure = ERROR_NOT_ENOUGH_MEMORY;
      return false;
    }
    // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts each write at the end of
    // the file as it is then, whoever else appends. FILE_READ_DATA only for the lock of
    // Write (a file we may not read is appended to without it). Shared for deleting too,
    // so that a rotation may move the file away while it is open.
    const DWORD accesses[] = {FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                              FILE_APPEND_DATA | SYNCHRONIZE};
    HANDLE file = INVALID_HANDLE_VALUE;
    for (const DWORD access : accesses) {
      file = InstalledWin32Calls().CreateFileW(widePath.get(), access, kShareAll, nullptr,
                                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE ||
          InstalledWin32Calls().GetLastError() != ERROR_ACCESS_DENIED)
        break;
    }
    if (file == INVALID_HANDLE_VALUE) {
      failure = InstalledWin32Calls().GetLastError();
      return false;
    }
    file_ = file;
    std::memcpy(path_, path, length + 1);
    identity_ = IdentityOf(file_);
    return true;
  }

  // One WriteFile of the bytes. Where the system does not make appends of several
  // processes whole by itself (Wine finds the end and then writes, a share may too), the
  // appenders of the trace take turns on a lock of one byte far past any end; a file system
  // without locks writes without one. A handle whose write failed is closed.
  bool Write(const void* data, std::size_t count, DWORD& written, ErrorCode& failure) {
    OVERLAPPED turn{};
    turn.Offset = kTurnByteLow;
    turn.OffsetHigh = kTurnByteHigh;
    const BOOL locked =
        InstalledWin32Calls().LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn);
    // A trace line is a few kilobytes: its count fits a DWORD.
    const BOOL done = InstalledWin32Calls().WriteFile(file_, data, static_cast<DWORD>(count),
                                                      &written, nullptr);
    // kept only when it failed
    failure = done != FALSE ? ERROR_DISK_FULL : InstalledWin32Calls().GetLastError();
    if (locked) InstalledWin32Calls().UnlockFileEx(file_, 0, 1, 0, &turn);
    if (done == FALSE) CloseFile();
    return done != FALSE && written == count;
  }

  // The volume and the file's index on it: what tells one file from another.
  struct Identity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool known = false;
    bool operator==(const Identity&) const = default;
  };

  static Identity IdentityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!InstalledWin32Calls().GetFileInformationByHandle(file, &information)) return {};
    return {information.dwVolumeSerialNumber, information.nFileIndexHigh,
            information.nFileIndexLow, true};
  }

  // Whether `path` still names the open file (it may have been moved away by a rotation,
  // removed or replaced). A file removed while open stays under its name until its last
  // handle goes (where the system does not remove the name at once): that handle is ours.
  bool StillNamedBy(const char* path) const {
    FILE_STANDARD_INFO standing{};
    if (InstalledWin32Calls().GetFileInformationByHandleEx(file_, FileStandardInfo, &standing,
                                                           sizeof standing) &&
        standing.DeletePending) {
      return false;
    }
    const std::unique_ptr<wchar_t[]> widePath = WideFromUtf8(path);
    if (!widePath || !identity_.known) return false;
    const HANDLE named = InstalledWin32Calls().CreateFileW(widePath.get(), FILE_READ_ATTRIBUTES,
                                                           kShareAll, nullptr, OPEN_EXISTING,
                                                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    const Identity identity = IdentityOf(named);
    InstalledWin32Calls().CloseHandle(named);
    return identity == identity_;
  }

  HANDLE file_ = nullptr;  // none open (CreateFileW's INVALID_HANDLE_VALUE is no constant)
  char path_[4096] = {};   // the path file_ was opened for, as the trace keeps it
  Identity identity_;
  bool check_ = false;
};

constinit Win32TraceOutputApi api;  // not a function's static: see system_win32.cpp

}  // namespace

TraceOutputApi& Win32TraceOutput() { return api; }

}  // namespace zepra::platform::win32
