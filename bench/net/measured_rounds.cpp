// The rounds on a loopback host and the approval's two sides.
#include "bench/net/measured_rounds.h"

#include <cstring>
#include <string>

#include "bench/common/result_lines.h"
#include "bench/net/exchange_bytes.h"
#include "bench/net/plain_clients.h"
#include "tools/common/tcp.h"

namespace zepra::bench {

// Runs a benchmark's two sides in interleaved rounds and accepts the timings only if the calls and
// the host both saw whole conversations. Host.Check is asked only after successful rounds, because
// it waits for plan.AllCalls() conversations to end; after a failed call the host's first problem
// is merely read and appended. The two builders below bind a port into the approval sides.
bool Measure(const char* what, LoopbackHost& host, const RoundPlan& plan,
             const BenchSide& library, const BenchSide& floor, RoundsResult& result) {
  if (!host.listening()) {
    PrintProblem(what, "the loopback host cannot listen");
    return false;
  }
  result = RunInterleaved(plan, library, floor);
  std::string problem = result.ok ? host.Check(plan.AllCalls()) : result.problem;
  if (problem.empty()) return true;
  if (!result.ok && !host.firstProblem().empty()) problem += "; host: " + host.firstProblem();
  PrintProblem(what, problem.c_str());
  return false;
}

// A call counts only with return value 1 and the expected bytes at the start of reply.
BenchSide ApprovalThrough(DataProcessFunction* dataProcess, int port) {
  return {{}, [dataProcess, port] {
            char reply[1100];
            const std::string& expected = ApprovalReply();
            return dataProcess(tools::kLoopbackAddress, port, ApprovalRequest().c_str(),
                               reply) == 1 &&
                   std::memcmp(reply, expected.data(), expected.size()) == 0;
          }};
}

BenchSide PlainApprovalSide(int port) {
  return {{}, [port] { return PlainApproval(port); }};
}

}  // namespace zepra::bench
