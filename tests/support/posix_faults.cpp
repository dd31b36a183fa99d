// The counting and failing table of POSIX system calls.
#include "tests/support/posix_faults.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/posix/posix_calls.h"
#include "tests/support/call_plan.h"

namespace zepra::testing {
namespace {

using platform::posix::PosixCalls;
using platform::posix::RealCalls;

// The plan of the installed PosixFaults, and the errno of its fault.
CallPlan& ThePlan() {
  // One plan for the whole process: the table holds plain function pointers, which carry no object
  // to keep it in.
  static CallPlan plan;
  return plan;
}
// Atomic because a call on a peer thread may read it while the test's thread sets it.
std::atomic<int> plannedError{0};

// The socket descriptors from their opening to their close, with their linger setting:
// whether SO_LINGER was last set to on with 0 seconds. Peer threads call too: guarded.
struct Sockets {
  std::mutex guard;
  // Descriptor to its reset flag; an entry lives from Faulty_socket to Faulty_close, which turns
  // it into a SocketEnd in `ends`.
  std::map<int, bool> open;
  std::vector<SocketEnd> ends;
};

Sockets& TheSockets() {
  static Sockets sockets;
  return sockets;
}

// True (errno set) when this call is the one the plan fails.
bool Fails(const char* name) {
  // The plan is asked on every call, failing or not, since its count of calls decides which one
  // fails.
  if (!ThePlan().Fails(name)) return false;
  errno = plannedError;
  return true;
}

// The member's name, as a string, is what FailNth's names are matched with. A planned failure
// returns -1 before the real call, so a failed read takes no bytes and a failed send passes none
// on.
#define ZEPRA_FAULTY(member, result, params, args)      \
  result Faulty_##member params {                       \
    if (Fails(#member)) return static_cast<result>(-1); \
    return RealCalls().member args;                     \
  }

ZEPRA_FAULTY(open, int, (const char* p, int f, mode_t m), (p, f, m))
ZEPRA_FAULTY(read, ssize_t, (int fd, void* b, size_t n), (fd, b, n))
ZEPRA_FAULTY(write, ssize_t, (int fd, const void* d, size_t n), (fd, d, n))
ZEPRA_FAULTY(pread, ssize_t, (int fd, void* b, size_t n, off_t o), (fd, b, n, o))
ZEPRA_FAULTY(poll, int, (pollfd * f, nfds_t n, int t), (f, n, t))
ZEPRA_FAULTY(ioctl, int, (int fd, unsigned long r, void* a), (fd, r, a))
ZEPRA_FAULTY(fstat, int, (int fd, struct stat* s), (fd, s))
ZEPRA_FAULTY(fsync, int, (int fd), (fd))
ZEPRA_FAULTY(ftruncate, int, (int fd, off_t l), (fd, l))
ZEPRA_FAULTY(flock, int, (int fd, int o), (fd, o))
ZEPRA_FAULTY(connect, int, (int fd, const sockaddr* a, socklen_t s), (fd, a, s))
ZEPRA_FAULTY(getsockopt, int, (int fd, int l, int n, void* v, socklen_t* s), (fd, l, n, v, s))
ZEPRA_FAULTY(clock_gettime, int, (clockid_t c, timespec* t), (c, t))
ZEPRA_FAULTY(recv, ssize_t, (int fd, void* b, size_t n, int f), (fd, b, n, f))
ZEPRA_FAULTY(send, ssize_t, (int fd, const void* d, size_t n, int f), (fd, d, n, f))
ZEPRA_FAULTY(sendto, ssize_t,
             (int fd, const void* d, size_t n, int f, const sockaddr* t, socklen_t s),
             (fd, d, n, f, t, s))
ZEPRA_FAULTY(recvfrom, ssize_t, (int fd, void* b, size_t n, int f, sockaddr* a, socklen_t* s),
             (fd, b, n, f, a, s))

#undef ZEPRA_FAULTY

// The socket descriptors are followed from their opening to their close, with their linger
// setting, for SocketEnds.
int Faulty_socket(int domain, int type, int protocol) {
  // Failing before the real call leaves no descriptor to follow or to close.
  if (Fails("socket")) return -1;
  const int fd = RealCalls().socket(domain, type, protocol);
  if (fd >= 0) {
    Sockets& sockets = TheSockets();
    const std::lock_guard<std::mutex> hold(sockets.guard);
    // Assigned, not inserted: the system reuses descriptor numbers, and a new socket must not
    // inherit an older one's flag.
    sockets.open[fd] = false;
  }
  return fd;
}

int Faulty_setsockopt(int fd, int level, int name, const void* value, socklen_t size) {
  if (Fails("setsockopt")) return -1;
  const int result = RealCalls().setsockopt(fd, level, name, value, size);
  // Noted only once the real call has succeeded, so a planned or real failure leaves the earlier
  // flag standing. The size is compared before `value` is read as a linger.
  if (result == 0 && level == SOL_SOCKET && name == SO_LINGER && size == sizeof(linger)) {
    const auto* setting = static_cast<const linger*>(value);
    Sockets& sockets = TheSockets();
    const std::lock_guard<std::mutex> hold(sockets.guard);
    const auto found = sockets.open.find(fd);
    // Descriptors that did not come from Faulty_socket are passed over. On with 0 seconds stores
    // true; on with 5 seconds, or off, stores false again.
    if (found != sockets.open.end())
      found->second = setting->l_onoff != 0 && setting->l_linger == 0;
  }
  return result;
}

// Linux releases the descriptor whatever close reports, so a failed close does too.
int Faulty_close(int fd) {
  const bool fails = Fails("close");
  // Kept now because the lock, the vector and the real close below may each change errno before
  // the planned failure is reported.
  const int error = errno;
  {
    // The entry goes before the real close. Once the number is released, another thread's socket
    // call may receive it, and erasing afterwards would drop that new socket's entry.
    Sockets& sockets = TheSockets();
    const std::lock_guard<std::mutex> hold(sockets.guard);
    const auto found = sockets.open.find(fd);
    if (found != sockets.open.end()) {
      sockets.ends.push_back({fd, found->second});
      sockets.open.erase(found);
    }
  }
  // Runs for a planned failure too; otherwise the descriptor would stay open and the sweep's
  // descriptor count would blame the scenario.
  const int result = RealCalls().close(fd);
  if (!fails) return result;
  errno = error;
  return -1;
}

// isatty answers 0 with errno on failure, not -1.
int Faulty_isatty(int fd) {
  if (Fails("isatty")) return 0;
  return RealCalls().isatty(fd);
}

// Designated initializers must keep the order in which PosixCalls declares its members, so a new
// entry goes in at its declared place.
constexpr PosixCalls kFaulty{
    .open = Faulty_open,
    .close = Faulty_close,
    .read = Faulty_read,
    .write = Faulty_write,
    .pread = Faulty_pread,
    .poll = Faulty_poll,
    .ioctl = Faulty_ioctl,
    .fstat = Faulty_fstat,
    .fsync = Faulty_fsync,
    .ftruncate = Faulty_ftruncate,
    .flock = Faulty_flock,
    .isatty = Faulty_isatty,
    .socket = Faulty_socket,
    .connect = Faulty_connect,
    .getsockopt = Faulty_getsockopt,
    .setsockopt = Faulty_setsockopt,
    .recv = Faulty_recv,
    .send = Faulty_send,
    .sendto = Faulty_sendto,
    .recvfrom = Faulty_recvfrom,
    .clock_gettime = Faulty_clock_gettime,
};

// Plan and socket records outlive any one PosixFaults, so both its constructor and its destructor
// clear them.
void ResetPlan() {
  ThePlan().Clear();
  Sockets& sockets = TheSockets();
  const std::lock_guard<std::mutex> hold(sockets.guard);
  sockets.open.clear();
  sockets.ends.clear();
}

}  // namespace

PosixFaults::PosixFaults() : installed_(kFaulty) { ResetPlan(); }

PosixFaults::~PosixFaults() { ResetPlan(); }

void PosixFaults::FailNth(std::vector<std::string> names, int number, int error) {
  // Set before the plan is armed, so a call that meets the fault at once on another thread does
  // not report the previous errno.
  plannedError = error;
  ThePlan().Arm(std::move(names), number);
}

bool PosixFaults::plannedFaultHit() const { return ThePlan().hit(); }

std::vector<std::string> PosixFaults::Calls() const { return ThePlan().Calls(); }

std::vector<std::string> PosixFaults::Calls(const std::vector<std::string>& names) const {
  return ThePlan().Calls(names);
}

std::vector<SocketEnd> PosixFaults::SocketEnds() {
  Sockets& sockets = TheSockets();
  const std::lock_guard<std::mutex> hold(sockets.guard);
  // The copy is made while the lock is still held, so closes on other threads cannot disturb it.
  return sockets.ends;
}

int SweepPosixFaults(const std::vector<std::string>& names, const std::vector<int>& errors,
                     const std::function<void(int error, int number)>& scenario, int limit) {
  // Each run gets a new PosixFaults, so its calls are counted from 1 again. The returned hit tells
  // the sweep whether number + 1 is worth trying.
  return SweepNthCalls(errors, limit, "POSIX fault sweep", [&](int error, int number) {
    PosixFaults faults;
    faults.FailNth(names, number, error);
    SCOPED_TRACE("system call " + std::to_string(number) + " fails with errno " +
                 std::to_string(error));
    // OpenDescriptorCount calls the system directly, not through the table, so counting here does
    // not use up the planned call.
    const int before = OpenDescriptorCount();
    scenario(error, number);
    EXPECT_EQ(OpenDescriptorCount(), before) << "a descriptor was left open";
    return faults.plannedFaultHit();
  });
}

int OpenDescriptorCount() {
  DIR* directory = ::opendir("/proc/self/fd");
  if (directory == nullptr) return -1;
  // With only 0, 1 and 2 open, the loop meets six entries: ".", "..", those three and the
  // directory's own descriptor; 6 - 3 gives 3.
  int count = 0;
  while (::readdir(directory) != nullptr) ++count;
  ::closedir(directory);
  return count - 3;  // ".", ".." and the directory's own descriptor
}

}  // namespace zepra::testing
