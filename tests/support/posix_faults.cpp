// The counting and failing table of POSIX system calls.
#include "tests/support/posix_faults.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/posix/posix_calls.h"

namespace zepra::testing {
namespace {

using platform::posix::PosixCalls;
using platform::posix::RealCalls;

// The plan of the installed PosixFaults. Calls may come from a peer thread of the test
// as well, so the plan is guarded.
struct Plan {
  std::mutex guard;
  std::vector<std::string> names;
  int number = 0;
  int error = 0;
  int counted = 0;
  bool hit = false;
  std::vector<std::string> calls;
  // Open socket descriptors: whether SO_LINGER was last set to on with 0 seconds.
  std::map<int, bool> sockets;
  std::vector<SocketEnd> socketEnds;
};

Plan& ThePlan() {
  static Plan plan;
  return plan;
}

// True (errno set) when this call is the one the plan fails.
bool Fails(const char* name) {
  Plan& plan = ThePlan();
  const std::lock_guard<std::mutex> hold(plan.guard);
  plan.calls.emplace_back(name);
  if (plan.number == 0 ||
      std::find(plan.names.begin(), plan.names.end(), name) == plan.names.end()) {
    return false;
  }
  if (++plan.counted != plan.number) return false;
  plan.hit = true;
  errno = plan.error;
  return true;
}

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
  if (Fails("socket")) return -1;
  const int fd = RealCalls().socket(domain, type, protocol);
  if (fd >= 0) {
    Plan& plan = ThePlan();
    const std::lock_guard<std::mutex> hold(plan.guard);
    plan.sockets[fd] = false;
  }
  return fd;
}

int Faulty_setsockopt(int fd, int level, int name, const void* value, socklen_t size) {
  if (Fails("setsockopt")) return -1;
  const int result = RealCalls().setsockopt(fd, level, name, value, size);
  if (result == 0 && level == SOL_SOCKET && name == SO_LINGER && size == sizeof(linger)) {
    const auto* setting = static_cast<const linger*>(value);
    Plan& plan = ThePlan();
    const std::lock_guard<std::mutex> hold(plan.guard);
    const auto found = plan.sockets.find(fd);
    if (found != plan.sockets.end())
      found->second = setting->l_onoff != 0 && setting->l_linger == 0;
  }
  return result;
}

// Linux releases the descriptor whatever close reports, so a failed close does too.
int Faulty_close(int fd) {
  const bool fails = Fails("close");
  const int error = errno;
  {
    Plan& plan = ThePlan();
    const std::lock_guard<std::mutex> hold(plan.guard);
    const auto found = plan.sockets.find(fd);
    if (found != plan.sockets.end()) {
      plan.socketEnds.push_back({fd, found->second});
      plan.sockets.erase(found);
    }
  }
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

void ResetPlan() {
  Plan& plan = ThePlan();
  const std::lock_guard<std::mutex> hold(plan.guard);
  plan.names.clear();
  plan.number = 0;
  plan.error = 0;
  plan.counted = 0;
  plan.hit = false;
  plan.calls.clear();
  plan.sockets.clear();
  plan.socketEnds.clear();
}

}  // namespace

PosixFaults::PosixFaults() : installed_(kFaulty) { ResetPlan(); }

PosixFaults::~PosixFaults() { ResetPlan(); }

void PosixFaults::FailNth(std::vector<std::string> names, int number, int error) {
  Plan& plan = ThePlan();
  const std::lock_guard<std::mutex> hold(plan.guard);
  plan.names = std::move(names);
  plan.number = number;
  plan.error = error;
  plan.counted = 0;
  plan.hit = false;
}

bool PosixFaults::plannedFaultHit() const {
  Plan& plan = ThePlan();
  const std::lock_guard<std::mutex> hold(plan.guard);
  return plan.hit;
}

std::vector<std::string> PosixFaults::Calls() const {
  Plan& plan = ThePlan();
  const std::lock_guard<std::mutex> hold(plan.guard);
  return plan.calls;
}

std::vector<SocketEnd> PosixFaults::SocketEnds() {
  Plan& plan = ThePlan();
  const std::lock_guard<std::mutex> hold(plan.guard);
  return plan.socketEnds;
}

std::vector<std::string> PosixFaults::Calls(const std::vector<std::string>& names) const {
  std::vector<std::string> among;
  for (const auto& name : Calls()) {
    if (std::find(names.begin(), names.end(), name) != names.end()) among.push_back(name);
  }
  return among;
}

int SweepPosixFaults(const std::vector<std::string>& names, const std::vector<int>& errors,
                     const std::function<void(int error, int number)>& scenario, int limit) {
  int runs = 0;
  for (const int error : errors) {
    for (int number = 1; number <= limit; ++number) {
      bool hit = false;
      {
        PosixFaults faults;
        faults.FailNth(names, number, error);
        SCOPED_TRACE("system call " + std::to_string(number) + " fails with errno " +
                     std::to_string(error));
        const int before = OpenDescriptorCount();
        scenario(error, number);
        EXPECT_EQ(OpenDescriptorCount(), before) << "a descriptor was left open";
        hit = faults.plannedFaultHit();
      }
      if (::testing::Test::HasFatalFailure()) return runs;
      if (!hit) break;
      ++runs;
      if (number == limit) ADD_FAILURE() << "POSIX fault sweep did not end within " << limit;
    }
  }
  return runs;
}

int OpenDescriptorCount() {
  DIR* directory = ::opendir("/proc/self/fd");
  if (directory == nullptr) return -1;
  int count = 0;
  while (::readdir(directory) != nullptr) ++count;
  ::closedir(directory);
  return count - 3;  // ".", ".." and the directory's own descriptor
}

}  // namespace zepra::testing
