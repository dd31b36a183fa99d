// The trace switch: ZEPRA_TRACE read once, lazily, with an atomic and no lock, so that the
// library does no work when it is loaded (DllMain stays empty) and takes no lock per call.
#include "trace/trace_switch.h"

#include <cstring>
#include <optional>

#include "platform/platform.h"
#include "trace/platform_trace.h"
#include "trace/trace_line.h"

namespace zepra::trace {
namespace detail {
std::atomic<int> traceState{kUndecided};
}  // namespace detail

namespace {

constexpr char kTraceVariable[] = "ZEPRA_TRACE";
// Room for the longest path a system takes (PATH_MAX on Linux); a longer value is no
// trace file, and the trace stays off.
char traceFile[4096];
// Set before the state says the trace is on (its release store publishes it), reset once
// the trace has ended.
std::optional<TraceContext> context;

}  // namespace

bool detail::DecideTracing() {
  int state = kUndecided;
  if (traceState.compare_exchange_strong(state, kDeciding, std::memory_order_acq_rel)) {
    // The one place the library itself starts tracing: the platform's output and clock.
    platform::TraceOutputApi& output = platform::TraceOutput();
    const bool on = output.ReadEnvironment(kTraceVariable, traceFile, sizeof traceFile);
    if (on) {
      context.emplace(TraceContext{output, platform::System()});
      platform::SetFrontLayer(&TracingLayer());  // before the trace is seen on
    }
    traceState.store(on ? kOn : kOff, std::memory_order_release);
    return on;
  }
  while (state == kDeciding) state = traceState.load(std::memory_order_acquire);
  return state == kOn;
}

const char* TraceFilePath() { return traceFile; }

const TraceContext& TracingContext() { return *context; }

void StopTracing() {
  detail::traceState.store(detail::kOff, std::memory_order_release);
  platform::SetFrontLayer(nullptr);
  if (!context) return;  // never on: no file to close
  EndTrace();
  context.reset();
}

void TraceToFile(const char* path, const TraceContext& newContext) {
  if (context) WritePendingLines();  // into the file they were made for
  if (path == nullptr || path[0] == '\0' || std::strlen(path) >= sizeof traceFile) {
    StopTracing();
    return;
  }
  std::memcpy(traceFile, path, std::strlen(path) + 1);
  context.emplace(newContext);
  StartTraceAfresh();
  platform::SetFrontLayer(&TracingLayer());
  detail::traceState.store(detail::kOn, std::memory_order_release);
}

}  // namespace zepra::trace
