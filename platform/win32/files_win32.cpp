// Windows backend: settlement files with CreateFileW, ReadFile, WriteFile, SetEndOfFile,
// FlushFileBuffers, LockFileEx, UnlockFileEx and CloseHandle.
#include <algorithm>
#include <cwchar>
#include <memory>
#include <new>
#include <span>

#include "platform/move_all.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_calls.h"

namespace zepra::platform::win32 {
namespace {

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// A settlement file is a file on disk: a device (NUL, CON, COM1) or a pipe is closed again
// and refused. CreateFile does not open a directory without FILE_FLAG_BACKUP_SEMANTICS.
HANDLE DiskFileOnly(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE ||
      InstalledWin32Calls().GetFileType(handle) == FILE_TYPE_DISK)
    return handle;
  InstalledWin32Calls().CloseHandle(handle);
  InstalledWin32Calls().SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}

// Sets the end of the file at `size`. The append handle may only add at the end, so this
// goes through a second handle to the same file with write access, shared as the first.
[[nodiscard]] bool SetEndOfFileAt(HANDLE file, std::int64_t size) {
  const HANDLE writer = InstalledWin32Calls().ReOpenFile(file, GENERIC_WRITE, kShareAll, 0);
  if (writer == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER position{};
  position.QuadPart = size;
  const bool done =
      InstalledWin32Calls().SetFilePointerEx(writer, position, nullptr, FILE_BEGIN) &&
      InstalledWin32Calls().SetEndOfFile(writer);
  InstalledWin32Calls().CloseHandle(writer);
  return done;
}

// The application's path in UTF-16 for the wide file API. Its bytes are in the process's
// ANSI code page, as the ANSI API took them, so a name means what it meant before. A path
// of MAX_PATH characters or more is made absolute and prefixed with "\\?\" ("\\?\UNC\"
// for a share), which lifts the limit; that form skips the system's clean-up of ".", ".."
// and "/", so the full-path step does it first. Null when the path does not convert or no
// memory is left: the open then fails as for a missing file.
class WidePath {
 public:
  explicit WidePath(const char* path) {
    if (path == nullptr) return;
    std::unique_ptr<wchar_t[]> wide = WideText(CP_ACP, 0, path);
    if (!wide) return;
    if (std::wcslen(wide.get()) < MAX_PATH || std::wcsncmp(wide.get(), L"\\\\?\\", 4) == 0) {
      text_ = std::move(wide);
      return;
    }
    text_ = Extended(wide.get());
  }

  const wchar_t* get() const { return text_.get(); }

 private:
  static std::unique_ptr<wchar_t[]> Extended(const wchar_t* path) {
    const DWORD fullUnits = InstalledWin32Calls().GetFullPathNameW(path, 0, nullptr, nullptr);
    if (fullUnits == 0) return nullptr;
    std::unique_ptr<wchar_t[]> full(new (std::nothrow) wchar_t[fullUnits]);
    if (!full ||
        InstalledWin32Calls().GetFullPathNameW(path, fullUnits, full.get(), nullptr) + 1 !=
            fullUnits) {
      return nullptr;
    }
    // C:\dir\file becomes \\?\C:\dir\file; \\server\share\file becomes
    // \\?\UNC\server\share\file.
    const bool share = full[0] == L'\\' && full[1] == L'\\';
    const wchar_t* prefix = share ? L"\\\\?\\UNC" : L"\\\\?\\";
    const wchar_t* rest = share ? full.get() + 1 : full.get();
    const std::size_t prefixUnits = std::wcslen(prefix);
    const std::size_t restUnits = std::wcslen(rest);
    std::unique_ptr<wchar_t[]> extended(new (std::nothrow)
                                            wchar_t[prefixUnits + restUnits + 1]);
    if (!extended) return nullptr;
    std::wmemcpy(extended.get(), prefix, prefixUnits);
    std::wmemcpy(extended.get() + prefixUnits, rest, restUnits + 1);
    return extended;
  }

  std::unique_ptr<wchar_t[]> text_;
};

class Win32FileApi final : public FileApi {
 public:
  FileHandle OpenForReading(const char* path) override {
    const WidePath wide(path);
    if (wide.get() == nullptr) return kNoFile;
    return Opened(InstalledWin32Calls().CreateFileW(wide.get(), GENERIC_READ, kShareAll,
                                                    nullptr, OPEN_EXISTING,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  FileHandle OpenForAppending(const char* path) override {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts every write at the end.
    const WidePath wide(path);
    if (wide.get() == nullptr) return kNoFile;
    return Opened(InstalledWin32Calls().CreateFileW(wide.get(), FILE_APPEND_DATA | SYNCHRONIZE,
                                                    kShareAll, nullptr, OPEN_ALWAYS,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  bool Size(FileHandle file, std::int64_t* size) override {
    LARGE_INTEGER value{};
    if (!InstalledWin32Calls().GetFileSizeEx(AsHandle(file), &value)) return false;
    *size = value.QuadPart;
    return true;
  }

  int ReadAt(FileHandle file, std::int64_t offset, void* buffer, int count) override {
    LARGE_INTEGER position{};
    position.QuadPart = offset;
    if (!InstalledWin32Calls().SetFilePointerEx(AsHandle(file), position, nullptr, FILE_BEGIN))
      return -1;
    const std::span bytes(static_cast<unsigned char*>(buffer),
                          static_cast<std::size_t>(std::max(count, 0)));
    const std::int64_t done = MoveAll(bytes, [&](std::span<unsigned char> rest) {
      DWORD got = 0;
      const BOOL read = InstalledWin32Calls().ReadFile(
          AsHandle(file), rest.data(), static_cast<DWORD>(rest.size()), &got, nullptr);
      return read ? static_cast<std::int64_t>(got) : -1;
    });
    return static_cast<int>(done);
  }

  bool Append(FileHandle file, const void* data, int count, int* written) override {
    const std::span bytes(static_cast<const unsigned char*>(data),
                          static_cast<std::size_t>(std::max(count, 0)));
    *written = 0;
    const std::int64_t done = MoveAll(bytes, [&](std::span<const unsigned char> rest) {
      DWORD put = 0;
      const BOOL wrote = InstalledWin32Calls().WriteFile(
          AsHandle(file), rest.data(), static_cast<DWORD>(rest.size()), &put, nullptr);
      *written += static_cast<int>(put);
      return wrote ? static_cast<std::int64_t>(put) : -1;
    });
    // A write that took nothing ends the append as failed.
    return done >= 0 && static_cast<std::size_t>(done) == bytes.size();
  }

  bool Truncate(FileHandle file, std::int64_t size) override {
    return SetEndOfFileAt(AsHandle(file), size);
  }

  // The lock byte lies far beyond any data, so the mandatory lock keeps no one from it.
  FileLock TryLockAppends(FileHandle file) override {
    const HANDLE locker =
        InstalledWin32Calls().ReOpenFile(AsHandle(file), GENERIC_READ, kShareAll, 0);
    if (locker == INVALID_HANDLE_VALUE) return kNoFileLock;
    OVERLAPPED lockByte = FarLockByte();
    if (InstalledWin32Calls().LockFileEx(
            locker, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &lockByte))
      return reinterpret_cast<FileLock>(locker);
    const DWORD code = InstalledWin32Calls().GetLastError();
    InstalledWin32Calls().CloseHandle(locker);
    InstalledWin32Calls().SetLastError(code);
    return kNoFileLock;
  }

  void UnlockAppends(FileHandle, FileLock lock) override {
    OVERLAPPED lockByte = FarLockByte();
    InstalledWin32Calls().UnlockFileEx(reinterpret_cast<HANDLE>(lock), 0, 1, 0, &lockByte);
    InstalledWin32Calls().CloseHandle(reinterpret_cast<HANDLE>(lock));
  }

  bool Flush(FileHandle file) override {
    return InstalledWin32Calls().FlushFileBuffers(AsHandle(file)) != 0;
  }

  void Close(FileHandle file) override { InstalledWin32Calls().CloseHandle(AsHandle(file)); }

  ErrorCode LastError() override {
    return static_cast<ErrorCode>(InstalledWin32Calls().GetLastError());
  }

 private:
  static OVERLAPPED FarLockByte() {
    OVERLAPPED lockByte{};
    lockByte.OffsetHigh = 0x7FFFFFFF;  // byte 2^63 - 2^32: no file holds data there
    return lockByte;
  }
  static FileHandle Opened(HANDLE handle) {
    handle = DiskFileOnly(handle);
    return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
  }
};

constinit Win32FileApi api;  // not a function's static: see system_win32.cpp

}  // namespace

FileApi& Win32Files() { return api; }

}  // namespace zepra::platform::win32
