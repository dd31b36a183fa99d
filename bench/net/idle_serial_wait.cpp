// The CPU a VBReadComm spends while no byte comes, on a pseudo-terminal.
#include "bench/net/idle_serial_wait.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "tools/common/terminal_line.h"
#include "zepra.h"

namespace zepra::bench {
namespace {

constexpr int kPort = 9;  // COM9 of this process only: ZEPRA_COM9 names the pseudo-terminal

double ProcessCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Seconds this thread has spent ready to run but waiting for a CPU (the scheduler's run
// delay): what other load on the machine takes from a reader that spins.
double SecondsWaitingForCpu() {
  std::ifstream stats("/proc/thread-self/schedstat");
  double onCpu = 0;
  double waiting = 0;
  stats >> onCpu >> waiting;
  return waiting / 1e9;
}

}  // namespace

IdleWaitResult MeasureIdleSerialWait(int calls) {
  IdleWaitResult result;
  std::string error;
  const auto line = tools::TerminalLine::OpenPseudoTerminal(error);
  if (!line) {
    result.problem = error;
    return result;
  }
  ::setenv("ZEPRA_COM9", line->devicePath().c_str(), 1);
  if (OpenConnection(nullptr, kPort, 9600, 8, "N", "1") == 0) {
    result.problem = "OpenConnection refused the pseudo-terminal";
  } else {
    char target[1024];
    double wall = 0;
    double cpu = 0;
    double waiting = 0;
    int given = 0;
    for (int i = 0; i < calls; ++i) {
      const double cpuBefore = ProcessCpuSeconds();
      const double waitingBefore = SecondsWaitingForCpu();
      const auto wallBefore = std::chrono::steady_clock::now();
      given += VBReadComm(nullptr, kPort, target) == -1 ? 1 : 0;
      wall +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
      waiting += SecondsWaitingForCpu() - waitingBefore;
      cpu += ProcessCpuSeconds() - cpuBefore;
    }
    CloseConnection(nullptr, kPort);
    result.ok = given == calls;
    if (!result.ok) result.problem = "VBReadComm received something from a silent terminal";
    result.wallSeconds = wall / calls;
    result.cpuSeconds = cpu / calls;
    result.waitingForCpuSeconds = waiting / calls;
  }
  ::unsetenv("ZEPRA_COM9");
  return result;
}

}  // namespace zepra::bench
