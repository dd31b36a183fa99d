// Seam: where the library's trace goes (the file that an environment variable names) and
// what heads each of its lines (the local time, the process and the thread).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/error_codes.h"

namespace zepra::platform {

// The local wall-clock time, to the millisecond.
struct WallClockTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class TraceOutputApi {
 public:
  virtual ~TraceOutputApi() = default;

  // The value of the environment variable `name`, with its zero byte, into `buffer` of
  // `size` bytes. False when it is unset, empty or too long for the buffer. POSIX: getenv;
  // Windows: GetEnvironmentVariableW, handed on as UTF-8. Keeps the thread's last-error
  // code as it found it.
  virtual bool ReadEnvironment(const char* name, char* buffer, std::size_t size) = 0;

  // Appends `count` bytes to the trace file at `path` (a text that ReadEnvironment gave)
  // with one write call on a handle opened for appending only (POSIX O_APPEND, Windows
  // FILE_APPEND_DATA), so that the lines of several processes never mix (Windows: the
  // appenders also take turns on a byte-range lock, for the systems that find the end and
  // then write). The handle stays open from one append to the next, so that a line costs
  // one write. It is opened (the file created when missing) when there is none or `path` is
  // another; after CheckFileAtNextAppend, when `path` no longer names the open file (moved
  // away by a rotation, removed, replaced); and once more when a write on a handle kept
  // from before fails without writing anything (a handle gone stale). True when every byte
  // was written; otherwise false with the reason in `failure` (a Windows code; on POSIX
  // translated from errno, as the file calls' are), and a handle that failed is closed.
  // Keeps the thread's last-error code (errno, GetLastError) as it found it. The callers
  // take turns: no two appends run at once.
  virtual bool AppendOnce(const char* path, const void* data, std::size_t count,
                          ErrorCode& failure) = 0;
  // The next AppendOnce first makes sure that its path still names the open file (one
  // look at the path: POSIX stat, Windows an open for its attributes).
  virtual void CheckFileAtNextAppend() = 0;
  // Closes the handle that the appends keep open, if any (a trace that ends or moves).
  virtual void CloseFile() = 0;

  // Tells the person running the program that the trace has trouble (its file cannot be
  // written), apart from the trace: Windows: the debugger's channel (OutputDebugStringA);
  // POSIX: one line on standard error, unless that is a TCP connection (it might be the
  // application's own, where a stray line would change the bytes on the wire).
  virtual void ReportTrouble(const char* text) = 0;

  virtual WallClockTime LocalTime() = 0;
  // The ids of the calling process and thread, which head every line. Windows reads them
  // from the thread's own block (no system call); POSIX keeps them per thread once asked
  // (getpid and gettid are system calls), asked again in the child after a fork.
  virtual std::uint32_t ProcessId() = 0;
  virtual std::uint32_t ThreadId() = 0;
};

}  // namespace zepra::platform
