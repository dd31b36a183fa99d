// Every descriptor call of the POSIX backend goes through this table, so that a test can
// fail the n-th read, poll or send with the errno of its choice and see the backend's own
// error paths run (SQLite's aSyscall way). The entries start as the real calls.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include "platform/scoped_replacement.h"

namespace zepra::platform::posix {

struct PosixCalls {
  // open and ioctl are variadic in libc; here they take their third argument always.
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* data, size_t count);
  ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
  int (*poll)(pollfd* fds, nfds_t count, int timeoutMs);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  int (*fstat)(int fd, struct stat* status);
  int (*fsync)(int fd);
  int (*ftruncate)(int fd, off_t length);
  int (*flock)(int fd, int operation);
  int (*isatty)(int fd);
  int (*socket)(int domain, int type, int protocol);
  int (*connect)(int fd, const sockaddr* address, socklen_t size);
  int (*getsockopt)(int fd, int level, int name, void* value, socklen_t* size);
  int (*setsockopt)(int fd, int level, int name, const void* value, socklen_t size);
  ssize_t (*recv)(int fd, void* buffer, size_t count, int flags);
  ssize_t (*send)(int fd, const void* data, size_t count, int flags);
  ssize_t (*sendto)(int fd, const void* data, size_t count, int flags, const sockaddr* to,
                    socklen_t toSize);
  ssize_t (*recvfrom)(int fd, void* buffer, size_t count, int flags, sockaddr* from,
                      socklen_t* fromSize);
  // The clock that the sockets' waits count their time limits on, so that a test can move it.
  int (*clock_gettime)(clockid_t clock, timespec* now);
};

// The table in force. Tests replace entries through ScopedPosixCalls only.
PosixCalls& InstalledPosixCalls();
// The real calls, whatever the table holds now.
const PosixCalls& RealCalls();

// ioctl with a plain number as its argument (TCFLSH, TCXONC), as libc passes it.
int IoctlValue(int fd, unsigned long request, int value);

// Installs `replacement` for the object's lifetime. Not thread-safe: install it before
// the calls it should affect, on the thread that makes them.
class ScopedPosixCalls {
 public:
  explicit ScopedPosixCalls(const PosixCalls& replacement)
      : installed_(InstalledPosixCalls(), replacement) {}

 private:
  ScopedReplacement<PosixCalls> installed_;
};

}  // namespace zepra::platform::posix
