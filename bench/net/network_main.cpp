// zepra-bench-network: the library's host exchanges and its idle serial wait against plain
// references, in one run on this machine. Prints result lines for scripts/bench.
//
//   zepra-bench-network [--quick] [--only idle|approval|framed|send|receive] --workdir DIR
//
// DIR holds the settlement files; it must be on the disk the application would use (not a
// memory file system), since the receives' fsync is part of what is measured.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "bench/common/driver_arguments.h"
#include "bench/common/result_lines.h"
#include "bench/net/exchange_bytes.h"
#include "bench/net/idle_serial_wait.h"
#include "bench/net/interleaved_rounds.h"
#include "bench/net/loopback_host.h"
#include "bench/net/measured_rounds.h"
#include "bench/net/plain_clients.h"
#include "tools/common/tcp.h"
#include "zepra.h"

namespace zepra::bench {
namespace {

// Measures the library's calls against plain clients that do the same job, one kind of
// conversation at a time. main turns the arguments into a Plan and runs the wanted measurements in
// a fixed order. Each exchange measurement sets up its own LoopbackHost, wraps the library call
// and the plain client as two BenchSides and hands them to Measure; medians and a ratio are
// printed only after that returns true, so a broken exchange leaves no figures. The idle wait uses
// neither a host nor Measure. A failed measurement does not stop the later ones, but it makes the
// exit status 1.
struct Plan {
  RoundPlan exchanges;  // approval and framed
  RoundPlan transfers;  // settlement send and receive
  int records = 0;      // of the settlement file
  int idleCalls = 0;
};

// Each inner pair is the number of rounds, then the calls per round. A full run makes 60 rounds of
// 25 approvals but 15 rounds of a single transfer, which at six records to a block already carries
// 600 / 6 = 100 data blocks. A quick run's 60 records make 10 blocks.
Plan PlanFor(bool quick) {
  if (quick) return {{10, 10}, {5, 2}, 60, 1};
  return {{60, 25}, {15, 1}, 600, 3};
}

// Binary mode keeps each CR LF as it is on disk, and stream-buffer iterators skip no white space,
// so the result can be compared byte for byte. A file that cannot be opened gives an empty string,
// which MeasureReceive's comparison then rejects.
std::string FileContents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool MeasureApproval(const RoundPlan& plan) {
  LoopbackHost host(Conversation::kApproval);
  RoundsResult result;
  if (!Measure("approval", host, plan, ApprovalThrough(&DataProcess, host.port()),
               PlainApprovalSide(host.port()), result)) {
    return false;
  }
  // The medians are seconds per call; 1e6 makes them microseconds, so 0.00012 s is printed as 120
  // us.
  PrintMeasure("approval.library", result.MedianLibraryCallSeconds(plan.callsPerRound) * 1e6,
               "us", "DataProcess, per approval");
  PrintMeasure("approval.floor", result.MedianFloorCallSeconds(plan.callsPerRound) * 1e6, "us",
               "plain one-recv client, per approval");
  // Library time over floor time, so lower is better: 1.25 means that the library takes a quarter
  // longer.
  PrintRatio("approval_vs_floor", result.MedianTimeRatio());
  return true;
}

bool MeasureFramed(const RoundPlan& plan) {
  LoopbackHost host(Conversation::kFramed);
  const int port = host.port();
  const std::string& expected = FramedReplyFrame();
  // The empty first member means that nothing has to be prepared before a call. The buffer is left
  // uninitialised because it is compared only after the call has returned 1. The lambda captures
  // by reference, which holds because Measure uses it before this function returns.
  const BenchSide library{{}, [&] {
                            char reply[1100];
                            return wDataProcess(tools::kLoopbackAddress, port,
                                                FramedRequestText().c_str(), reply) == 1 &&
                                   std::memcmp(reply, expected.data(), expected.size()) == 0;
                          }};
  const BenchSide floor{{}, [&] { return PlainFramed(port); }};
  RoundsResult result;
  if (!Measure("framed", host, plan, library, floor, result)) return false;
  PrintMeasure("framed.library", result.MedianLibraryCallSeconds(plan.callsPerRound) * 1e6,
               "us", "wDataProcess, per exchange");
  PrintMeasure("framed.floor", result.MedianFloorCallSeconds(plan.callsPerRound) * 1e6, "us",
               "plain one-recv client, per exchange");
  PrintRatio("framed_vs_floor", result.MedianTimeRatio());
  return true;
}

// Blocks are the data blocks ("FT02", "FR12") of whole transfers: the time of a transfer
// includes its opening and closing messages, as a caller waits for them too.
void PrintBlockRates(const char* key, const char* libraryLabel, const char* floorLabel,
                     const RoundsResult& result, const Plan& plan) {
  // A rate is blocks per transfer over seconds per transfer: 100 blocks in a median of 0.02 s are
  // 5,000 blocks/s.
  const double blocks = DataBlocksFor(plan.records);
  const std::string base = key;
  PrintMeasure((base + ".library").c_str(),
               blocks / result.MedianLibraryCallSeconds(plan.transfers.callsPerRound),
               "blocks/s", libraryLabel);
  PrintMeasure((base + ".floor").c_str(),
               blocks / result.MedianFloorCallSeconds(plan.transfers.callsPerRound), "blocks/s",
               floorLabel);
}

bool MeasureSend(const Plan& plan, const std::filesystem::path& workdir) {
  const std::filesystem::path file = workdir / "send.dat";
  // The stream is a temporary that is closed once the condition has been evaluated, so the file is
  // written out before either client opens it.
  if (!(std::ofstream(file, std::ios::binary) << SettlementFileBytes(plan.records))) {
    PrintProblem("settlement send", "the settlement file cannot be written");
    return false;
  }
  LoopbackHost host(Conversation::kSettlementSend, plan.records);
  const int port = host.port();
  // Kept in a variable of its own because both sides take its c_str() on each call.
  const std::string path = file.string();
  const BenchSide library{{}, [&] {
                            char resultText[600] = {};
                            return EDISendDataProcess(tools::kLoopbackAddress, port,
                                                      kHeaderPrefix, path.c_str(),
                                                      kTransferSpec, resultText) == 1;
                          }};
  const BenchSide floor{{}, [&] { return PlainSettlementSend(port, path.c_str()); }};
  RoundsResult result;
  if (!Measure("settlement send", host, plan.transfers, library, floor, result)) return false;
  PrintBlockRates("send", "EDISendDataProcess, data blocks per second",
                  "plain client, data blocks per second", result, plan);
  // Inverted because the figures above are rates, where higher is better: a time ratio of 1.25
  // becomes 0.8, the library's share of the floor's speed.
  PrintRatio("send_vs_floor", 1 / result.MedianTimeRatio());
  return true;
}

bool MeasureReceive(const Plan& plan, const std::filesystem::path& workdir) {
  LoopbackHost host(Conversation::kSettlementReceive, plan.records);
  const int port = host.port();
  const std::filesystem::path libraryFile = workdir / "received-by-library.dat";
  const std::filesystem::path floorFile = workdir / "received-by-floor.dat";
  const std::string libraryPath = libraryFile.string();
  const std::string floorPath = floorFile.string();
  // Both clients append to their file, so one left from an earlier transfer must go first, or the
  // contents would pile up and fail the comparison below. Removing a file that does not exist is
  // no error, which covers the first call.
  const BenchSide library{[&] { std::filesystem::remove(libraryFile); },
                          [&] {
                            char resultText[600] = {};
                            return EDIRecvDataProcess(tools::kLoopbackAddress, port,
                                                      kHeaderPrefix, libraryPath.c_str(),
                                                      kTransferSpec, resultText) == 1;
                          }};
  const BenchSide floor{[&] { std::filesystem::remove(floorFile); },
                        [&] { return PlainSettlementReceive(port, floorPath.c_str()); }};
  RoundsResult result;
  if (!Measure("settlement receive", host, plan.transfers, library, floor, result))
    return false;
  // Both must have written the file the host served, line for line.
  const std::string expected = SettlementFileBytes(plan.records);
  // What is compared is what the last transfer of each side left behind. This comes after the
  // rounds, so reading the files adds nothing to the measured times.
  if (FileContents(libraryFile) != expected || FileContents(floorFile) != expected) {
    PrintProblem("settlement receive", "a received file differs from the one served");
    return false;
  }
  PrintBlockRates("receive", "EDIRecvDataProcess, data blocks per second",
                  "plain client with one fsync, data blocks per second", result, plan);
  PrintRatio("receive_vs_floor", 1 / result.MedianTimeRatio());
  return true;
}

bool MeasureIdle(int calls) {
  const IdleWaitResult idle = MeasureIdleSerialWait(calls);
  if (!idle.ok) {
    PrintProblem("idle serial wait", idle.problem.c_str());
    return false;
  }
  PrintMeasure("idle.wall", idle.wallSeconds * 1e3, "ms", "VBReadComm giving up, wall time");
  PrintMeasure("idle.cpu", idle.cpuSeconds * 1e3, "ms", "VBReadComm giving up, CPU time");
  PrintMeasure("idle.waiting", idle.waitingForCpuSeconds * 1e3, "ms",
               "VBReadComm giving up, time ready but without a CPU");
  // A percentage, though printed as a ratio: 0.002 s of CPU time in 4 s of wall time gives 0.05.
  PrintRatio("idle_cpu_percent", idle.cpuSeconds / idle.wallSeconds * 100);
  return true;
}

}  // namespace
}  // namespace zepra::bench

int main(int argc, char** argv) {
  using namespace zepra::bench;
  DriverArguments arguments;
  // Status 2 marks arguments that cannot be used, apart from the 1 of a failed measurement.
  if (!ReadDriverArguments(argc, argv, {"idle", "approval", "framed", "send", "receive"},
                           arguments)) {
    return 2;
  }
  const bool quick = arguments.quick;
  const std::string& only = arguments.only;
  const std::filesystem::path& workdir = arguments.workdir;
  const Plan plan = PlanFor(quick);
  // Without --only the name is empty and each measurement is wanted.
  const auto wanted = [&](const char* name) { return only.empty() || only == name; };
  // The idle wait first, while no host thread exists to add its own CPU time.
  bool measured = !wanted("idle") || MeasureIdle(plan.idleCalls);
  // The call stands left of "&& measured" so that it runs even when an earlier measurement has
  // failed; the other way round, the first failure would skip the rest. One that is not wanted
  // counts as measured.
  measured = (!wanted("approval") || MeasureApproval(plan.exchanges)) && measured;
  measured = (!wanted("framed") || MeasureFramed(plan.exchanges)) && measured;
  measured = (!wanted("send") || MeasureSend(plan, workdir)) && measured;
  measured = (!wanted("receive") || MeasureReceive(plan, workdir)) && measured;
  return measured ? 0 : 1;
}
