// Whether the library traces: decided once per process, at the first exported call, from
// the environment variable ZEPRA_TRACE, and cached.
#pragma once

#include <atomic>

#include "platform/system_api.h"
#include "platform/trace_output_api.h"

namespace zepra::trace {

// What the trace reaches outside itself: the output it writes with (the file, the time and
// the process and thread ids on each line) and the clock that times each exported call.
// Handed in where the trace starts (the first exported call that finds ZEPRA_TRACE set,
// which takes the platform's, or TraceToFile) and kept until it ends: the trace outlives
// every call.
struct TraceContext {
  platform::TraceOutputApi& output;
  platform::SystemApi& clock;
};

namespace detail {
inline constexpr int kUndecided = 0;
inline constexpr int kDeciding = 1;
inline constexpr int kOff = 2;
inline constexpr int kOn = 3;
extern std::atomic<int> traceState;
// Reads ZEPRA_TRACE (one thread does, the others wait the microseconds it takes).
bool DecideTracing();
}  // namespace detail

// True when ZEPRA_TRACE names a file. After the first call this is one atomic load, so
// a trace that is off costs the compute exports nothing measurable.
inline bool Tracing() {
  const int state = detail::traceState.load(std::memory_order_acquire);
  if (state == detail::kOff) return false;
  if (state == detail::kOn) return true;
  return detail::DecideTracing();
}

// The file the trace appends to (valid while Tracing() is true).
const char* TraceFilePath();
// What the trace on now writes with (valid while Tracing() is true).
const TraceContext& TracingContext();

// Traces to `path` with `context` from now on (null path: no trace), whatever ZEPRA_TRACE
// says: for tests and benchmarks. Not thread-safe: call it while no other thread is in the
// library.
void TraceToFile(const char* path, const TraceContext& context);
// Ends the trace (its file closed), whatever ZEPRA_TRACE says; the same rule.
void StopTracing();

}  // namespace zepra::trace
