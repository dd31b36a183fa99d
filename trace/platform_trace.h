// The tracing layer in front of the platform seam: every call goes on to the interface in
// force beneath it (the real backend or a test's fake) unchanged, and every failure is
// traced with its platform code.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "trace/trace_line.h"

namespace zepra::trace {

// The layer: sockets, serial devices, ICMP and files. Static, never destroyed early.
const platform::Platform& TracingLayer();

// The failure lines of the layer: "failed <call><what the caller adds>: error N (NAME)".
// A failure that the trace's last line already told (the same call, code and thread) is
// counted, not written again.
bool BeginFailure(TraceLine& line, const char* call);
void EndFailure(TraceLine& line, const char* call, std::uint32_t code);
// The whole line of a failure that the caller adds nothing to.
void Failure(const char* call, std::uint32_t code);

}  // namespace zepra::trace
