// A tap never changes the library's outcome: a host that refuses the connection, never
// answers it, or resets it at once gives every exchange the same result and text through
// zepra-host's tap and through the zepra command's own as without a tap; a reset of either
// side reaches the other as a reset; and a tap whose host goes away refuses from then on,
// and listens again once the host is back. (Under Wine without the host that never
// answers: its fake lies below the POSIX library.)
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/posix_calls.h"
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/running_host.h"
#include "tools/common/framed_wire.h"
#include "tools/common/settlement_wire.h"
#include "tools/zepra_cli/connection_tap.h"
#include "zepra.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;
using Clock = std::chrono::steady_clock;

// The taps' connection limit in these tests: a host that never answers is given up on
// after this instead of the library's 21 s, which changes only how long they wait.
constexpr int kTapLimitMs = 300;
constexpr int kWaitMs = 5000;

const char kApprovalRequest[] = "1200TERM0001 4111111111111111 000000012000\x03";
const char kFramedRequest[] =
    "\x02"
    "0200TERM0001 000000012000\x03";
constexpr char kPrefix[] = "ZEPRA12345";
constexpr char kSpec[] = "E  SETTLE01";

// What the library gave back.
struct Result {
  int value = -1;
  std::string buffer;
  bool operator==(const Result&) const = default;
};

void PrintTo(const Result& result, std::ostream* out) {
  *out << result.value << " \"" << result.buffer.substr(0, 90) << "\"";
}

struct Exchange {
  Protocol protocol;
  std::function<Result(const char* address, int port)> call;
};

std::string ScratchSettlementFile() {
  const std::string path = MakeTemporaryFolder() + "/send.dat";
  std::ofstream(path, std::ios::binary) << SettlementFile(3);
  return path;
}

const Exchange kExchanges[] = {
    {Protocol::kApproval,
     [](const char* address, int port) {
       std::string reply(600, '#');
       const int value = DataProcess(address, port, kApprovalRequest, reply.data());
       return Result{value, reply};
     }},
    {Protocol::kFramed,
     [](const char* address, int port) {
       std::string reply(200, '#');
       const int value = wDataProcess(address, port, kFramedRequest, reply.data());
       return Result{value, reply};
     }},
    {Protocol::kSettlement,
     [](const char* address, int port) {
       static const std::string file = ScratchSettlementFile();
       std::string text(200, '#');
       const int value =
           EDISendDataProcess(address, port, kPrefix, file.c_str(), kSpec, text.data());
       return Result{value, text};
     }},
    {Protocol::kSettlement,
     [](const char* address, int port) {
       const std::string file = MakeTemporaryFolder() + "/received.dat";
       std::string text(200, '#');
       const int value =
           EDIRecvDataProcess(address, port, kPrefix, file.c_str(), kSpec, text.data());
       return Result{value, text};
     }},
};

#if !defined(_WIN32)
// A host that never answers a connection: a listener whose queue of one is full, so the
// system drops every further connection's first packet, as a firewall or a host that is
// off does.
class SilentHost {
 public:
  SilentHost() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 0), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
    filler_ = TcpConnection::ConnectToLoopback(port_);  // the one place of the queue
    EXPECT_TRUE(filler_.open());
  }
  ~SilentHost() { ::close(fd_); }
  SilentHost(const SilentHost&) = delete;
  SilentHost& operator=(const SilentHost&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  TcpConnection filler_;
};

// The library's own connection to a host that never answers, below the library: each
// connect only starts, and its wait passes the whole limit on a clock that moves by it, so
// the two attempts of 21 s take no time. Everything else is the real system.
namespace silent {
std::int64_t movedMs = 0;
int port = 0;
std::vector<int> connecting;

bool Connecting(int fd) {
  return std::find(connecting.begin(), connecting.end(), fd) != connecting.end();
}

platform::posix::PosixCalls Calls() {
  platform::posix::PosixCalls calls = platform::posix::RealCalls();
  calls.connect = [](int fd, const sockaddr* address, socklen_t size) {
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    if (address->sa_family != AF_INET || ntohs(ipv4->sin_port) != port) {
      return platform::posix::RealCalls().connect(fd, address, size);
    }
    connecting.push_back(fd);
    errno = EINPROGRESS;
    return -1;
  };
  calls.poll = [](pollfd* fds, nfds_t count, int limitMs) {
    if (count == 1 && Connecting(fds[0].fd)) {
      movedMs += limitMs;
      return 0;
    }
    return platform::posix::RealCalls().poll(fds, count, limitMs);
  };
  calls.clock_gettime = [](clockid_t clock, timespec* now) {
    const int result = platform::posix::RealCalls().clock_gettime(clock, now);
    const std::int64_t ns = now->tv_nsec + (movedMs % 1000) * 1'000'000;
    now->tv_sec += static_cast<time_t>(movedMs / 1000 + ns / 1'000'000'000);
    now->tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return result;
  };
  return calls;
}
}  // namespace silent
#endif

// A host that takes each connection and resets it before answering: once the library has
// sent its first bytes, or after 300 ms when it sends nothing first. Each connection is served
// on its own thread, so a tap's connection that sends nothing (its watch of the host, or the
// one it makes before the library's request comes through a loaded machine) holds up no other.
class ResettingHost {
 public:
  ResettingHost() {
    std::string error;
    auto listener = TcpListener::OnLoopback(error);
    EXPECT_TRUE(listener) << error;
    listener_ = std::move(*listener);
    thread_ = std::thread([this] {
      std::vector<std::thread> served;
      while (!stop_.load()) {
        TcpConnection library = listener_.AcceptWithin(100);
        if (!library.open()) continue;
        served.emplace_back([library = std::move(library)]() mutable {
          unsigned char byte = 0;
          library.ReadByte(byte, 300);
          library.Abort();
        });
      }
      for (auto& thread : served) thread.join();
    });
  }
  ~ResettingHost() {
    stop_.store(true);
    thread_.join();
  }
  ResettingHost(const ResettingHost&) = delete;
  ResettingHost& operator=(const ResettingHost&) = delete;
  int port() const { return listener_.port(); }

 private:
  TcpListener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

enum class Fault { kRefused, kSilent, kReset };
enum class Route { kDirect, kHostTap, kCommandTap };

const char* NameOf(Fault fault) {
  return fault == Fault::kRefused ? "refused" : fault == Fault::kSilent ? "silent" : "reset";
}
const char* NameOf(Route route) {
  return route == Route::kDirect    ? "direct"
         : route == Route::kHostTap ? "zepra-host tap"
                                    : "zepra command tap";
}

host::HostOptions TapFor(Protocol protocol, int hostPort) {
  host::HostOptions options;
  std::optional<std::uint16_t>& port = protocol == Protocol::kApproval ? options.approvalPort
                                       : protocol == Protocol::kFramed ? options.framedPort
                                                                       : options.settlementPort;
  port = 0;
  options.forwards[protocol] = {kLoopbackAddress, static_cast<std::uint16_t>(hostPort)};
  options.upstreamConnectLimitMs = kTapLimitMs;
  return options;
}

Result RunExchange(const Exchange& exchange, Route route, Fault fault, int hostPort) {
  switch (route) {
    case Route::kDirect: {
#if !defined(_WIN32)
      if (fault == Fault::kSilent) {
        silent::port = hostPort;
        silent::connecting.clear();
        const platform::posix::ScopedPosixCalls installed(silent::Calls());
        return exchange.call(kLoopbackAddress, hostPort);
      }
#endif
      static_cast<void>(fault);
      return exchange.call(kLoopbackAddress, hostPort);
    }
    case Route::kHostTap: {
      RunningHost tap(TapFor(exchange.protocol, hostPort));
      return exchange.call(kLoopbackAddress, tap.port(exchange.protocol));
    }
    case Route::kCommandTap: {
      Result result;
      cli::TapSettings settings;
      settings.connectLimitMs = kTapLimitMs;
      cli::CallThroughTap(
          true, kLoopbackAddress, hostPort, host::StreamOf(exchange.protocol), nullptr, "tap",
          {},
          [&](const char* address, int port) {
            result = exchange.call(address, port);
            return result.value;
          },
          settings);
      return result;
    }
  }
  return {};
}

#if defined(_WIN32)
const Fault kFaults[] = {Fault::kRefused, Fault::kReset};
#else
const Fault kFaults[] = {Fault::kRefused, Fault::kSilent, Fault::kReset};
#endif

TEST(TapOutcome, AFailedConnectionFailsAsWithoutTheTap) {
  const std::uint16_t refusing = RefusingLoopbackPort();
  for (const Fault fault : kFaults) {
    SCOPED_TRACE(NameOf(fault));
#if !defined(_WIN32)
    std::optional<SilentHost> silentHost;
#endif
    std::optional<ResettingHost> resettingHost;
    int port = refusing;
#if !defined(_WIN32)
    if (fault == Fault::kSilent) port = silentHost.emplace().port();
#endif
    if (fault == Fault::kReset) port = resettingHost.emplace().port();
    constexpr std::size_t kCount = std::size(kExchanges);
    Result direct[kCount];
    for (std::size_t i = 0; i < kCount; ++i) {
      direct[i] = RunExchange(kExchanges[i], Route::kDirect, fault, port);
      EXPECT_EQ(direct[i].value, 0) << i;
    }
    for (const Route route : {Route::kHostTap, Route::kCommandTap}) {
      SCOPED_TRACE(NameOf(route));
      Result tapped[kCount];
      Clock::duration took[kCount];
      const auto run = [&](std::size_t i) {
        const auto start = Clock::now();
        tapped[i] = RunExchange(kExchanges[i], route, fault, port);
        took[i] = Clock::now() - start;
      };
      // A silent host's exchanges side by side, so that a tap's tries of it overlap (the
      // library's calls wait for one another). The others one after another: the command's
      // tap connects to the host before the library's call comes, and a call queued behind
      // another's would leave that connection silent until the resetting host gives it up.
      if (fault == Fault::kSilent) {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < kCount; ++i) threads.emplace_back(run, i);
        for (auto& thread : threads) thread.join();
      } else {
        for (std::size_t i = 0; i < kCount; ++i) run(i);
      }
      for (std::size_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(host::ProtocolName(kExchanges[i].protocol));
        EXPECT_EQ(tapped[i], direct[i]);
        if (fault != Fault::kSilent) continue;
        // zepra-host's tap tries once at its start; the command's tap twice, as the
        // library would, and then not again: no later than the library alone.
        const int tries = route == Route::kHostTap ? 1 : 2;
        EXPECT_GE(took[i], std::chrono::milliseconds(tries * kTapLimitMs));
        EXPECT_LT(took[i], std::chrono::milliseconds(tries * kTapLimitMs + 1500));
      }
    }
  }
}

// A conversation that the library ends by a failure after it has sent: the host's part up
// to the failure, and whether the host then saw the library's reset.
struct FailedConversation {
  Protocol protocol;
  std::function<bool(TcpConnection& library)> hostUntilTheFailure;
  std::function<int(const char* address, int port)> call;
};

const FailedConversation kFailedConversations[] = {
    {Protocol::kApproval,
     [](TcpConnection& library) {
       // The reply, and an answer other than EOT after the ACK: XX05.
       return ReceiveExactly(library, std::strlen(kApprovalRequest)) &&
              library.Write("\x02REPLY 0000\x03") && ReceiveExactly(library, 1) &&
              library.Write("X\r");
     },
     [](const char* address, int port) {
       char reply[2048] = {};
       return DataProcess(address, port, kApprovalRequest, reply);
     }},
    {Protocol::kFramed,
     [](TcpConnection& library) {
       // NAK four times: "CRC CHECK ERROR".
       if (!library.Write("\x05")) return false;
       for (int i = 0; i < 4; ++i) {
         if (!ReceiveExactly(library, std::strlen(kFramedRequest) + kFrameCheckBytes) ||
             !library.Write("\x15")) {
           return false;
         }
       }
       return true;
     },
     [](const char* address, int port) {
       char reply[2048] = {};
       return wDataProcess(address, port, kFramedRequest, reply);
     }},
    {Protocol::kSettlement,
     [](TcpConnection& library) {
       // FR01, then an error message with a result code.
       return ReceiveExactly(library, kSettlementMessageLength) &&
              library.Write(SettlementMessage("FR09"));
     },
     [](const char* address, int port) {
       const std::string file = MakeTemporaryFolder() + "/received.dat";
       char text[512] = {};
       return EDIRecvDataProcess(address, port, kPrefix, file.c_str(), kSpec, text);
     }},
};

TEST(TapOutcome, TheLibrarysResetReachesTheHostAsAReset) {
  for (const FailedConversation& c : kFailedConversations) {
    SCOPED_TRACE(host::ProtocolName(c.protocol));
    for (const Route route : {Route::kDirect, Route::kHostTap, Route::kCommandTap}) {
      SCOPED_TRACE(NameOf(route));
      std::string error;
      auto listener = TcpListener::OnLoopback(error);
      ASSERT_TRUE(listener) << error;
      bool reset = false;
      std::thread host([&] {
        TcpConnection library = route == Route::kHostTap
                                    ? AcceptPastTheTapsTry(*listener, kWaitMs)
                                    : listener->AcceptWithin(kWaitMs);
        if (!library.open() || !c.hostUntilTheFailure(library)) return;
        Bytes rest;
        while (library.ReadSome(rest, 4096, kWaitMs) == ReadStatus::kByte) {
        }
        reset = library.wasReset();
      });
      int result = -1;
      if (route == Route::kHostTap) {
        RunningHost tap(TapFor(c.protocol, listener->port()));
        result = c.call(kLoopbackAddress, tap.port(c.protocol));
        host.join();
      } else {
        result =
            route == Route::kDirect
                ? c.call(kLoopbackAddress, listener->port())
                : cli::CallThroughTap(true, kLoopbackAddress, listener->port(),
                                      host::StreamOf(c.protocol), nullptr, "tap", {}, c.call);
        host.join();
      }
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(reset) << "the host saw an orderly close, not the library's reset";
    }
  }
}

// A simple approval host on a port of the test's choosing: reply and EOT to each request.
class ApprovalHost {
 public:
  explicit ApprovalHost(std::uint16_t port) {
    std::string error;
    auto listener = TcpListener::Listen(kLoopbackAddress, port, error);
    EXPECT_TRUE(listener) << error;
    if (listener) listener_ = std::move(*listener);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        TcpConnection library = listener_.AcceptWithin(100);
        if (!library.open()) continue;
        if (ReceiveExactly(library, std::strlen(kApprovalRequest), 1000) &&
            library.Write("\x02REPLY 0000\x03") && ReceiveExactly(library, 1, 1000)) {
          library.Write("\x04");
          library.WaitForClose(1000);
        }
      }
    });
  }
  ~ApprovalHost() {
    stop_.store(true);
    thread_.join();
  }
  ApprovalHost(const ApprovalHost&) = delete;
  ApprovalHost& operator=(const ApprovalHost&) = delete;
  std::uint16_t port() const { return listener_.port(); }

 private:
  TcpListener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string ReplyCode(const Result& result) { return result.buffer.substr(44, 4); }

// Waits (at most kWaitMs) until the tap's port refuses, or takes, a connection.
bool WaitUntilTheTapListens(int port, bool listens) {
  const auto limit = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (TcpConnection::ConnectToLoopback(port).open() != listens) {
    if (Clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(TapOutcome, AHostThatGoesAwayIsRefusedUntilItComesBack) {
  const Exchange& approval = kExchanges[0];
  std::optional<ApprovalHost> host(std::in_place, 0);
  const std::uint16_t port = host->port();
  RunningHost tap(TapFor(Protocol::kApproval, port));
  const int tapPort = tap.port(Protocol::kApproval);
  EXPECT_EQ(approval.call(kLoopbackAddress, tapPort).value, 1);

  host.reset();
  // The first connection after the host has gone was taken before the tap could know:
  // it is reset, an unknown outcome, and the tap stops listening.
  EXPECT_EQ(ReplyCode(approval.call(kLoopbackAddress, tapPort)), "XX05");
  ASSERT_TRUE(WaitUntilTheTapListens(tapPort, false)) << tap.TranscriptText();
  EXPECT_EQ(ReplyCode(approval.call(kLoopbackAddress, tapPort)), "XX03")
      << "refused, as the host refuses";
  EXPECT_NE(tap.TranscriptText().find("does not take connections"), std::string::npos);

  host.emplace(port);
  ASSERT_TRUE(WaitUntilTheTapListens(tapPort, true)) << tap.TranscriptText();
  EXPECT_EQ(approval.call(kLoopbackAddress, tapPort).value, 1);
  EXPECT_NE(tap.TranscriptText().find("takes connections: the tap listens"), std::string::npos);
}

}  // namespace
}  // namespace zepra::tools::testing
