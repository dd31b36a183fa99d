// zepra-bench-host: zepra-host, the host simulator, against a plain server that serves one
// connection at a time, with 1, 8 and 64 clients making approvals side by side. Both give
// the same bytes to the same plain clients, in interleaved rounds; prints result lines for
// scripts/bench.
//
//   zepra-bench-host [--quick] --host PATH/zepra-host --workdir DIR
//
// The simulator runs as an integrator runs it for a load test: a process of its own, its
// text transcript in a file in DIR, connections served side by side. Its reply is the
// plain server's (`--reply`), so only the server differs between the two sides.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/common/result_lines.h"
#include "bench/net/exchange_bytes.h"
#include "bench/net/interleaved_rounds.h"
#include "bench/net/loopback_host.h"
#include "bench/net/plain_clients.h"
#include "tests/support/spawned_program.h"
#include "tools/common/bytes.h"
#include "tools/common/tcp.h"

namespace zepra::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectTries = 5;
constexpr int kConnectLimitMs = 5000;
// A connect that took this long had its first SYN dropped by a full listen queue: the
// system sends it again after 1 s.
constexpr auto kTurnedAwayAfter = std::chrono::milliseconds(900);
constexpr auto kProgramLimit = std::chrono::seconds(10);

// One count of clients: how many approvals each makes in a round.
struct Load {
  int clients;
  int approvalsEach;
};

struct Plan {
  int rounds;
  std::vector<Load> loads;
};

Plan PlanFor(bool quick) {
  if (quick) return {3, {{1, 40}, {8, 8}, {64, 2}}};
  return {11, {{1, 400}, {8, 60}, {64, 10}}};
}

// Connection attempts a server did not take at once, over all rounds.
struct Tally {
  std::atomic<long> refused{0};     // the connect failed, and was tried again
  std::atomic<long> turnedAway{0};  // the connect came only after the system's retry
  long Total() const { return refused + turnedAway; }
};

tools::TcpConnection ConnectCounting(int port, Tally& tally) {
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    const auto start = Clock::now();
    std::string error;
    tools::TcpConnection connection = tools::TcpConnection::Connect(
        tools::kLoopbackAddress, static_cast<std::uint16_t>(port), error, kConnectLimitMs);
    if (connection.open()) {
      if (Clock::now() - start >= kTurnedAwayAfter) ++tally.turnedAway;
      return connection;
    }
    ++tally.refused;
  }
  return {};
}

// `clients` threads, started and waiting before the round's clock runs, that make their
// approvals at once when released.
class Burst {
 public:
  Burst(int port, const Load& load, Tally& tally) : ready_(load.clients), go_(1) {
    for (int c = 0; c < load.clients; ++c) {
      threads_.emplace_back([this, port, load, &tally] {
        ready_.count_down();
        go_.wait();
        for (int i = 0; i < load.approvalsEach; ++i) {
          tools::TcpConnection connection = ConnectCounting(port, tally);
          if (!connection.open() || !PlainApprovalOn(connection)) ++failed_;
        }
      });
    }
    ready_.wait();
  }
  ~Burst() {
    if (!released_) go_.count_down();
    for (auto& thread : threads_) thread.join();
  }
  Burst(const Burst&) = delete;
  Burst& operator=(const Burst&) = delete;

  // Releases the clients and waits for them: true when every approval was whole.
  bool Run() {
    released_ = true;
    go_.count_down();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
    return failed_ == 0;
  }

 private:
  std::latch ready_;
  std::latch go_;
  bool released_ = false;
  std::atomic<int> failed_{0};
  std::vector<std::thread> threads_;
};

// The side of one server: a burst of clients per call, set up untimed before it.
BenchSide BurstSide(int port, const Load& load, Tally& tally, std::optional<Burst>& burst,
                    std::function<void()> beforeEach = {}) {
  return {[&burst, port, load, &tally, beforeEach] {
            burst.reset();
            if (beforeEach) beforeEach();
            burst.emplace(port, load, tally);
          },
          [&burst] { return burst->Run(); }};
}

// The reply as zepra-host's --reply takes it: control bytes and backslashes as \xHH.
std::string Escaped(const std::string& bytes) {
  std::string text;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x20 || value == 0x7F || byte == '\\') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", value);
      text += escape;
    } else {
      text += byte;
    }
  }
  return text;
}

// zepra-host on a port the system picks, its standard output in a file of the workdir (so
// that its own lines stay out of the result lines).
class SimulatorProcess {
 public:
  SimulatorProcess(const std::string& program, const std::filesystem::path& workdir)
      : transcript_(workdir / "host-transcript.log") {
    const std::filesystem::path portsFile = workdir / "host.ports";
    std::filesystem::remove(portsFile);
    const std::vector<std::string> arguments = {"--approval-port", "0",
                                                "--ports-file",    portsFile.string(),
                                                "--transcript",    transcript_.string(),
                                                "--reply",         Escaped(ApprovalReply())};
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int output =
        ::open((workdir / "host.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (saved >= 0 && output >= 0) ::dup2(output, STDOUT_FILENO);
    pid_ = testing::SpawnProgram(program, arguments);
    if (saved >= 0) {
      ::dup2(saved, STDOUT_FILENO);
      ::close(saved);
    }
    if (output >= 0) ::close(output);
    const auto limit = Clock::now() + kProgramLimit;
    while (pid_ > 0 && port_ == 0 && Clock::now() < limit) {
      std::ifstream ports(portsFile);
      std::string line;
      if (std::getline(ports, line) && line.rfind("approval=", 0) == 0) {
        port_ = std::atoi(line.c_str() + std::strlen("approval="));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  ~SimulatorProcess() { Stop(); }
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  int port() const { return port_; }
  // The transcript starts afresh (untimed): the file does not grow over the whole run.
  // zepra-host appends, so its next entry lands at the new end.
  void EmptyTranscript() const {
    std::error_code ignored;
    std::filesystem::resize_file(transcript_, 0, ignored);
  }
  // Stops the simulator: true when it ended by itself with every transcript entry written.
  bool Stop() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGTERM);
    const int status = testing::FinishProgram(std::exchange(pid_, -1), kProgramLimit);
    return status == 0;
  }

 private:
  std::filesystem::path transcript_;
  pid_t pid_ = -1;
  int port_ = 0;
};

std::string ClientsText(int clients) {
  return std::to_string(clients) + (clients == 1 ? " client" : " clients");
}

bool MeasureLoad(const Plan& plan, const Load& load, SimulatorProcess& simulator) {
  const std::string what = "simulator, " + ClientsText(load.clients);
  LoopbackHost floorServer(Conversation::kApproval);
  if (!floorServer.listening()) {
    PrintProblem(what.c_str(), "the plain server cannot listen");
    return false;
  }
  Tally simulatorTally;
  Tally floorTally;
  std::optional<Burst> simulatorBurst;
  std::optional<Burst> floorBurst;
  const BenchSide simulatorSide =
      BurstSide(simulator.port(), load, simulatorTally, simulatorBurst,
                [&] { simulator.EmptyTranscript(); });
  const BenchSide floorSide = BurstSide(floorServer.port(), load, floorTally, floorBurst);
  const RoundsResult result = RunInterleaved({plan.rounds, 1}, simulatorSide, floorSide);
  simulatorBurst.reset();
  floorBurst.reset();
  if (!result.ok) {
    const bool simulatorFailed = result.problem == "a library call failed";
    PrintProblem(what.c_str(), simulatorFailed ? "an approval through zepra-host failed"
                                               : "an approval through the plain server failed");
    return false;
  }
  const long approvals = static_cast<long>(load.clients) * load.approvalsEach;
  const std::string problem = floorServer.Check((plan.rounds + 1) * approvals);
  if (!problem.empty()) {
    PrintProblem(what.c_str(), ("plain server: " + problem).c_str());
    return false;
  }
  const std::string key = "host.c" + std::to_string(load.clients);
  const std::string clients = ClientsText(load.clients);
  PrintMeasure((key + ".simulator").c_str(), approvals / result.MedianLibraryCallSeconds(1),
               "approvals/s", ("zepra-host, " + clients).c_str());
  PrintMeasure((key + ".floor").c_str(), approvals / result.MedianFloorCallSeconds(1),
               "approvals/s", ("plain one-connection-at-a-time server, " + clients).c_str());
  PrintMeasure(
      (key + ".simulator_refused").c_str(), static_cast<double>(simulatorTally.Total()),
      "attempts",
      ("zepra-host, " + clients + ": connection attempts refused or turned away").c_str());
  PrintMeasure(
      (key + ".floor_refused").c_str(), static_cast<double>(floorTally.Total()), "attempts",
      ("plain server, " + clients + ": connection attempts refused or turned away").c_str());
  PrintRatio(("host_vs_floor_server_c" + std::to_string(load.clients)).c_str(),
             1 / result.MedianTimeRatio());
  return true;
}

}  // namespace
}  // namespace zepra::bench

int main(int argc, char** argv) {
  using namespace zepra::bench;
  bool quick = false;
  std::string program;
  std::filesystem::path workdir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--host") == 0 && i + 1 < argc) {
      program = argv[++i];
    } else if (std::strcmp(argv[i], "--workdir") == 0 && i + 1 < argc) {
      workdir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--quick] --host PATH --workdir DIR\n", argv[0]);
      return 2;
    }
  }
  std::error_code error;
  if (!workdir.empty()) std::filesystem::create_directories(workdir, error);
  if (program.empty() || workdir.empty() || error) {
    std::fprintf(stderr, "%s: --host and a usable --workdir are needed\n", argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const Plan plan = PlanFor(quick);
  SimulatorProcess simulator(program, workdir);
  if (simulator.port() == 0) {
    PrintProblem("simulator", "zepra-host did not start");
    return 1;
  }
  bool measured = true;
  for (const Load& load : plan.loads) measured = MeasureLoad(plan, load, simulator) && measured;
  if (!simulator.Stop()) {
    PrintProblem("simulator", "zepra-host did not end cleanly, or lost transcript entries");
    measured = false;
  }
  return measured ? 0 : 1;
}
