// zepra-bench-trace: the library's calls with its trace on against the same calls with it
// off, in one process and in interleaved rounds, so that what leaving ZEPRA_TRACE on in a
// shop costs is measured on this machine. Prints result lines for scripts/bench.
//
//   zepra-bench-trace [--quick] [--only approval|send] --workdir DIR
//
// DIR holds the trace file and the settlement file; it must be on a disk, as a shop's is.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "bench/common/driver_arguments.h"
#include "bench/common/result_lines.h"
#include "bench/net/exchange_bytes.h"
#include "bench/net/interleaved_rounds.h"
#include "bench/net/loopback_host.h"
#include "bench/net/measured_rounds.h"
#include "platform/platform.h"
#include "tools/common/tcp.h"
#include "trace/trace_switch.h"
#include "zepra.h"

namespace zepra::bench {
namespace {

constexpr int kSendRecords = 1000;  // a day's settlement file of a busy shop

// The two sides of one job: the same call, traced into `traceFile` and untraced. The
// trace is switched when a round of the other side's calls has run, not before each call:
// a trace left on keeps its file open from one call to the next, as it does in a shop. Each
// traced round begins a new file, as a rotated trace does.
struct TracedPair {
  BenchSide traced;
  BenchSide untraced;
};

TracedPair SidesOf(const std::function<bool()>& call, const std::filesystem::path& traceFile) {
  auto on = std::make_shared<bool>(false);
  const std::string path = traceFile.string();
  return {{[on, path] {
             if (*on) return;
             *on = true;
             std::filesystem::remove(path);
             trace::TraceToFile(path.c_str(), {platform::TraceOutput(), platform::System()});
           },
           call},
          {[on] {
             if (!*on) return;
             *on = false;
             trace::StopTracing();
           },
           call}};
}

// Whether the trace file holds the lines of the traced calls: a ratio of calls that wrote
// nothing would say nothing.
bool TraceWritten(const std::filesystem::path& traceFile, const char* call) {
  std::ifstream in(traceFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(call) != std::string::npos) return true;
  }
  return false;
}

bool MeasurePair(const char* what, const char* ratio, const char* label, const char* call,
                 LoopbackHost& host, const RoundPlan& plan, const TracedPair& sides,
                 const std::filesystem::path& traceFile) {
  RoundsResult result;
  const bool measured = Measure(what, host, plan, sides.traced, sides.untraced, result);
  trace::StopTracing();
  if (!measured) return false;
  if (!TraceWritten(traceFile, call)) {
    PrintProblem(what, "the traced calls wrote no trace");
    return false;
  }
  const std::string key = ratio;
  PrintMeasure((key + ".on").c_str(), result.MedianLibraryCallSeconds(plan.callsPerRound) * 1e6,
               "us", (std::string(label) + ", trace on").c_str());
  PrintMeasure((key + ".off").c_str(), result.MedianFloorCallSeconds(plan.callsPerRound) * 1e6,
               "us", (std::string(label) + ", trace off").c_str());
  PrintRatio(ratio, result.MedianTimeRatio());
  return true;
}

bool MeasureApproval(const RoundPlan& plan, const std::filesystem::path& workdir) {
  LoopbackHost host(Conversation::kApproval);
  const std::filesystem::path traceFile = workdir / "approval.trace";
  const BenchSide approval = ApprovalThrough(&DataProcess, host.port());
  return MeasurePair("traced approval", "trace_on_vs_off_approval", "DataProcess",
                     "call DataProcess", host, plan, SidesOf(approval.call, traceFile),
                     traceFile);
}

bool MeasureSend(const RoundPlan& plan, const std::filesystem::path& workdir) {
  const std::filesystem::path file = workdir / "send1000.dat";
  if (!(std::ofstream(file, std::ios::binary) << SettlementFileBytes(kSendRecords))) {
    PrintProblem("traced send", "the settlement file cannot be written");
    return false;
  }
  LoopbackHost host(Conversation::kSettlementSend, kSendRecords);
  const int port = host.port();
  const std::string path = file.string();
  const auto send = [port, path] {
    char resultText[600] = {};
    return EDISendDataProcess(tools::kLoopbackAddress, port, kHeaderPrefix, path.c_str(),
                              kTransferSpec, resultText) == 1;
  };
  const std::filesystem::path traceFile = workdir / "send1000.trace";
  return MeasurePair("traced send", "trace_on_vs_off_send1000",
                     "EDISendDataProcess of 1,000 records", "call EDISendDataProcess", host,
                     plan, SidesOf(send, traceFile), traceFile);
}

}  // namespace
}  // namespace zepra::bench

int main(int argc, char** argv) {
  using namespace zepra::bench;
  DriverArguments arguments;
  if (!ReadDriverArguments(argc, argv, {"approval", "send"}, arguments)) return 2;
  const bool quick = arguments.quick;
  const RoundPlan approvals = quick ? RoundPlan{10, 10} : RoundPlan{60, 25};
  const RoundPlan sends = quick ? RoundPlan{5, 1} : RoundPlan{20, 2};
  bool measured = arguments.only == "send" || MeasureApproval(approvals, arguments.workdir);
  measured =
      (arguments.only == "approval" || MeasureSend(sends, arguments.workdir)) && measured;
  return measured ? 0 : 1;
}
