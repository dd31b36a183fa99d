// Seam: the settlement files of the file transfers (kernel32 files; POSIX: file descriptors).
//
// Files are opened in binary mode: the bytes read and written are the bytes on disk, on
// every system. Any text-mode translation is done above the seam. Neither open locks other
// readers or writers out. Failures leave Windows system codes (platform/error_codes.h);
// the POSIX backend maps errno onto them.
//
// Windows: the wide file calls (CreateFileW, ReadFile, WriteFile, SetEndOfFile,
// FlushFileBuffers, LockFileEx, UnlockFileEx, CloseHandle). The application's path is in
// its ANSI code page, as the ANSI calls took it, and is converted; a path of MAX_PATH
// characters or more is made absolute and given the "\\?\" prefix, which lifts the limit.
// POSIX: open, fstat, pread, write, ftruncate, fsync, flock and close, each made again when
// a signal interrupts it.
#pragma once

#include <cstdint>

#include "platform/error_codes.h"

namespace zepra::platform {

using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;
// The append lock of an open file (see TryLockAppends).
using FileLock = std::intptr_t;
inline constexpr FileLock kNoFileLock = -1;

class FileApi {
 public:
  virtual ~FileApi() = default;

  // Both opens take regular files on disk only: a directory, a device (/dev/zero, NUL,
  // COM1), a FIFO or a pipe is refused at once, without waiting for a peer on its other
  // end (POSIX: opened O_NONBLOCK, then fstat; Windows: GetFileType), and gives kNoFile.

  // Opens an existing file for reading; kNoFile when it cannot be opened (a missing file:
  // ERROR_FILE_NOT_FOUND).
  virtual FileHandle OpenForReading(const char* path) = 0;
  // Opens a file for appending, creating it when missing: every write goes to its end and
  // nothing already in it is cut, except by Truncate. kNoFile when it cannot be opened.
  virtual FileHandle OpenForAppending(const char* path) = 0;
  // The file's size in bytes; false when its status cannot be read (GetFileSizeEx, fstat).
  virtual bool Size(FileHandle file, std::int64_t* size) = 0;
  // Reads up to `count` bytes from the absolute byte `offset`: the number read (fewer only
  // at the end of the file, 0 at or past it), or -1 on a read error. Pointer and count as
  // ReadFile takes them.
  virtual int ReadAt(FileHandle file, std::int64_t offset, void* buffer, int count) = 0;
  // Writes all `count` bytes at the end of the file; false when not all were written.
  // `*written` is how many of them went into the file, also when not all did. A write that
  // takes nothing ends it: Windows as the write reported; POSIX with ERROR_DISK_FULL.
  virtual bool Append(FileHandle file, const void* data, int count, int* written) = 0;
  // Sets the end of a file opened for appending at byte `size`, dropping every byte after
  // it: takes back a partly written append. `size` is at most the file's size (a larger one
  // would add zero bytes). POSIX: ftruncate; Windows: SetEndOfFile at `size`, through a
  // second handle with write access (the append handle has none). False when not done.
  virtual bool Truncate(FileHandle file, std::int64_t size) = 0;
  // Takes the append lock of a file opened for appending, without waiting: an advisory lock
  // that only the library's own appenders take, so that one append and its cut-back run
  // alone among them, in any process. It keeps no reader or writer from the data: POSIX
  // flock, which is advisory; Windows LockFileEx, which is mandatory, on one byte far beyond
  // any data a file holds, through a second handle with read access (the append handle may
  // not lock). kNoFileLock when another holds it (ERROR_LOCK_VIOLATION) or it cannot be had.
  virtual FileLock TryLockAppends(FileHandle file) = 0;
  // Gives back a lock that TryLockAppends took.
  virtual void UnlockAppends(FileHandle file, FileLock lock) = 0;
  // Hands everything written so far to the storage device (FlushFileBuffers, fsync).
  virtual bool Flush(FileHandle file) = 0;
  // Closes the file (CloseHandle, close).
  virtual void Close(FileHandle file) = 0;

  // The code of the calling thread's last failed file call, in Windows codes (GetLastError;
  // POSIX: its errno mapped). A path that is no regular file gives kErrorAccessDenied.
  virtual ErrorCode LastError() = 0;
};

}  // namespace zepra::platform
