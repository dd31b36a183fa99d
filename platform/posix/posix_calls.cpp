// The POSIX backend's table of system calls, filled with the real ones.
#include "platform/posix/posix_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>

namespace zepra::platform::posix {
namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int RealIoctl(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}

// A line to each kind of call.
// clang-format off
constexpr PosixCalls kReal{
    .open = RealOpen, .close = ::close, .read = ::read, .write = ::write, .pread = ::pread,
    .poll = ::poll, .ioctl = RealIoctl,
    .fstat = ::fstat, .fsync = ::fsync, .ftruncate = ::ftruncate, .flock = ::flock,
    .isatty = ::isatty,
    .socket = ::socket, .connect = ::connect, .getsockopt = ::getsockopt,
    .setsockopt = ::setsockopt,
    .recv = ::recv, .send = ::send, .sendto = ::sendto, .recvfrom = ::recvfrom,
    .clock_gettime = ::clock_gettime,
};
// clang-format on

PosixCalls installed = kReal;

}  // namespace

PosixCalls& InstalledPosixCalls() { return installed; }

const PosixCalls& RealCalls() { return kReal; }

int IoctlValue(int fd, unsigned long request, int value) {
  return installed.ioctl(fd, request,
                         reinterpret_cast<void*>(static_cast<std::intptr_t>(value)));
}

}  // namespace zepra::platform::posix
