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
};

// `calls` calls of VBReadComm, each of which must give up (-1).
IdleWaitResult MeasureIdleSerialWait(int calls);

}  // namespace zepra::bench
