// A network namespace of the test's own, and nft within it.
#include "tests/support/private_network.h"

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

// Gives a thread its own network namespace and changes the packet filter there by running nft as a
// child process. Helpers report failure as text, with an empty string for success, which the
// public functions turn into a skip reason or a test failure. A child inherits the namespace of
// the thread that starts it, so rules must be added and lifted from within the body given to
// RunInPrivateNetwork.
extern char** environ;

namespace zepra::testing {
namespace {

constexpr auto kNftLimit = std::chrono::seconds(10);
constexpr const char* kTable = "inet zepra_test";

std::string Failed(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Moves the calling thread into a new network namespace and brings its loopback up:
// empty, or what failed.
std::string EnterNewNetwork() {
  if (::unshare(CLONE_NEWNET) != 0) return Failed("unshare(CLONE_NEWNET)", errno);
  // Only a handle for the interface requests below. It must be opened after unshare, because a
  // socket belongs to the namespace it was made in.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failed("socket", errno);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  // The flags were read first so that IFF_UP joins those already set instead of replacing them.
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  // Saved before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  return up ? std::string() : Failed("bringing lo up", error);
}

// Starts nft with `commands`, found on the PATH or where Debian puts it: its process, or
// -1 with `failure` set.
pid_t StartNft(const std::string& commands, std::string& failure) {
  std::string program = "nft";
  std::string argument = commands;
  // No shell is involved, so the braces and semicolons in the commands reach nft unquoted as one
  // argument.
  char* arguments[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  int error = ::posix_spawnp(&pid, "nft", nullptr, nullptr, arguments, environ);
  // posix_spawnp returns its error instead of setting errno; only "not found" leads to the fixed
  // path.
  if (error == ENOENT) {
    error = ::posix_spawn(&pid, "/usr/sbin/nft", nullptr, nullptr, arguments, environ);
  }
  if (error == 0) return pid;
  failure = Failed("nft cannot be started", error);
  return -1;
}

// Runs nft with `commands`: empty when it exited 0, else what went wrong.
std::string RunNft(const std::string& commands) {
  std::string failure;
  const pid_t pid = StartNft(commands, failure);
  if (pid < 0) return failure;
  const auto limit = std::chrono::steady_clock::now() + kNftLimit;
  int status = 0;
  // WNOHANG makes waitpid answer 0 while nft still runs, which lets the loop watch the time limit.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return "nft did not end within 10 s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return "nft \"" + commands + "\" failed";
}

::testing::AssertionResult Result(const std::string& failure) {
  if (failure.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << failure;
}

}  // namespace

std::string PrivateNetworkUnavailable() {
  std::string reason;
  // A thread of its own, so the caller stays in its present network.
  std::thread probe([&] {
    const std::string failure = EnterNewNetwork();
    if (!failure.empty()) {
      reason = "needs a network namespace of its own (run as root): " + failure;
      return;
    }
    const std::string nft = RunNft("list ruleset");
    if (!nft.empty()) reason = "needs nft (Debian's nftables, in scripts/setup): " + nft;
  });
  probe.join();
  return reason;
}

void RunInPrivateNetwork(const std::function<void()>& body) {
  std::string failure;
  std::thread inside([&] {
    failure = EnterNewNetwork();
    if (failure.empty()) body();
  });
  inside.join();
  if (!failure.empty()) ADD_FAILURE() << "no private network: " << failure;
}

::testing::AssertionResult AddOutputRule(const std::string& rule) {
  const std::string chain = std::string(kTable) + " out";
  // Adding a table or chain that already exists is no error to nft, so repeated calls just append
  // further rules.
  return Result(RunNft(std::string("add table ") + kTable + "; add chain " + chain +
                       " { type filter hook output priority 0; }; add rule " + chain + " " +
                       rule));
}

::testing::AssertionResult LiftOutputRules() {
  // Flushing empties the chain but keeps it; it fails if no AddOutputRule has created the chain in
  // this namespace.
  return Result(RunNft(std::string("flush chain ") + kTable + " out"));
}

}  // namespace zepra::testing
