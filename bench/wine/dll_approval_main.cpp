// zepra-bench-dll.exe: DataProcess through ZEPRA.dll against a plain Winsock client, both in
// this one Windows program (run under Wine by scripts/bench) against one loopback host.
// ZEPRA.dll is loaded from beside the program as a point-of-sale application loads it.
//
//   zepra-bench-dll.exe [--quick]
#include <windows.h>

#include <cstring>
#include <string>

#include "bench/common/result_lines.h"
#include "bench/net/loopback_host.h"
#include "bench/net/measured_rounds.h"
#include "tools/common/tcp.h"
#include "zepra.h"

int main(int argc, char** argv) {
  using namespace zepra::bench;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const RoundPlan plan = quick ? RoundPlan{5, 4} : RoundPlan{20, 10};

  const HMODULE library = LoadLibraryA("ZEPRA.dll");
  auto* dataProcess =
      library == nullptr ? nullptr
                         : reinterpret_cast<DataProcessFunction*>(
                               reinterpret_cast<void*>(GetProcAddress(library, "DataProcess")));
  if (dataProcess == nullptr) {
    PrintProblem("DLL approval", "ZEPRA.dll or its DataProcess cannot be loaded");
    return 1;
  }

  // The plain client starts Windows Sockets once, as any Winsock application does; the
  // library starts and stops it within every call, as it must.
  zepra::tools::StartNetworking();
  int status = 1;
  {
    LoopbackHost host(Conversation::kApproval);
    RoundsResult result;
    if (Measure("DLL approval", host, plan, ApprovalThrough(dataProcess, host.port()),
                PlainApprovalSide(host.port()), result)) {
      // The 32-bit DLL's ratio keeps the name it has had since there was only that one.
      const bool x64 = sizeof(void*) == 8;
      const std::string machine = x64 ? " (x64)" : " (x86)";
      PrintMeasure(
          x64 ? "dll64_approval.library" : "dll_approval.library",
          result.MedianLibraryCallSeconds(plan.callsPerRound) * 1e6, "us",
          ("DataProcess through ZEPRA.dll" + machine + " under Wine, per approval").c_str());
      PrintMeasure(x64 ? "dll64_approval.floor" : "dll_approval.floor",
                   result.MedianFloorCallSeconds(plan.callsPerRound) * 1e6, "us",
                   ("plain Winsock client" + machine + " under Wine, per approval").c_str());
      PrintRatio(x64 ? "dll64_approval_vs_winsock_floor" : "dll_approval_vs_winsock_floor",
                 result.MedianTimeRatio());
      status = 0;
    }
  }
  FreeLibrary(library);
  return status;
}
