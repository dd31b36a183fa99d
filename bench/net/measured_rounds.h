// What the native driver and the DLL's Windows program measure alike: the rounds of one
// benchmark on its loopback host, and the two sides of the approval benchmark.
#pragma once

#include "bench/net/interleaved_rounds.h"
#include "bench/net/loopback_host.h"
#include "zepra.h"

namespace zepra::bench {

// DataProcess as a program reaches it: linked with the library, or loaded from ZEPRA.dll.
using DataProcessFunction = int ZEPRA_CALL(const char*, int, const char*, char*);

// Runs the rounds against `host`; true when every call and every conversation the host saw
// was whole, else it prints what went wrong under `what`.
bool Measure(const char* what, LoopbackHost& host, const RoundPlan& plan,
             const BenchSide& library, const BenchSide& floor, RoundsResult& result);

// One approval through `dataProcess` on the approval host at `port`, its reply checked.
BenchSide ApprovalThrough(DataProcessFunction* dataProcess, int port);
// The same bytes from the plain client that takes each message with one recv.
BenchSide PlainApprovalSide(int port);

}  // namespace zepra::bench
