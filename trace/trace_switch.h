// Whether the library traces: decided once per process, at the first exported call, from
// the environment variable ZEPRA_TRACE, and cached.
#pragma once

#include <atomic>

namespace zepra::trace {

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

// Traces to `path` from now on (null: no trace), whatever ZEPRA_TRACE says: for tests.
// Not thread-safe: call it while no other thread is in the library.
void TraceToFile(const char* path);

}  // namespace zepra::trace
