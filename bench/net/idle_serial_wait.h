// The CPU a VBReadComm spends while no byte comes: the library reads a pseudo-terminal
// (opened as a COM port through ZEPRA_COM<n>) whose other end stays open and silent.
#pragma once

#include <string>

namespace zepra::bench {

struct IdleWaitResult {
  bool ok = false;
  std::string problem;
  double wallSeconds = 0;  // per call
  double cpuSeconds = 0;   // per call, user and system time of the whole process
  // Per call, the time the calling thread was ready to run but had no CPU: on a busy
  // machine a reader that spins loses wall time there, and its CPU share looks smaller.
  double waitingForCpuSeconds = 0;
};

// `calls` calls of VBReadComm, each of which must give up (-1).
IdleWaitResult MeasureIdleSerialWait(int calls);

}  // namespace zepra::bench
