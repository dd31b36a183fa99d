// The library's trace: when the environment variable ZEPRA_TRACE names a file, every
// export appends to it the call and its arguments, every message sent and received on the
// host link and the serial link (hex and readable text), every platform failure with its
// code, and the result; card numbers and track data masked by trace/card_masking. Off by
// default; read once per process, at the first exported call (trace/trace_switch.h).
//
// How it reaches what it tells, and why:
// - Exports: exports/ wraps each entry point in an ExportCall (trace/export_trace.h): the
//   call line before, the result after.
// - Platform failures: a tracing layer stands in front of the platform seam
//   (trace/platform_trace.h), installed through platform::SetFrontLayer only when the trace
//   is on. It forwards every call to the interface in force beneath it, the tests' fakes
//   included, and traces each failure with the code it left. One place sees every failure
//   of every call site, and the protocol code needs no hook for them. The arrow goes from
//   trace/ down to platform/ only: platform/ offers a front-layer slot and knows nothing of
//   the trace.
// - Messages: the seam sees chunks (peeks, single-byte polls), not messages, so the
//   protocol code calls the small hooks below where a message is whole: a host reply once,
//   a terminal message once.
//
// Every line is one write of its own (one process's lines and another's never mix); the
// thread's last-error code is kept across it; nothing the trace does changes a call's
// result, its bytes or the platform code it reads. A line that cannot be built (no memory)
// or written (no file, a full disk) is lost, nothing else.
#pragma once

#include <cstddef>
#include <string_view>

#include "trace/trace_line.h"
#include "trace/trace_switch.h"

namespace zepra::trace {

enum class Direction { kSent, kReceived };

// A message on the host link, whole: "sent to the host: 45 bytes: ...", "received from the
// host: ..." (the library's side of the link is the one that speaks). `check`: the
// message's trailing check code (a frame's CRC-16).
void HostMessage(Direction direction, const unsigned char* bytes, std::size_t count,
                 Masking masking, CheckCode check = CheckCode::kNone);
// A receive from the host that ended without its message: "receive from the host failed (why)",
// with the bytes that had come.
void HostReceiveFailed(const unsigned char* bytes, std::size_t count, Masking masking,
                       std::string_view why);

// A message or block on serial port `port`, whole, in Johab: "sent to the terminal on port
// 3: ...", "received from the terminal on port 3: ...". A block that ends with ETX and one
// byte more carries that byte as its LRC, as the terminal link frames its messages; `check`
// names one that the caller knows of.
void SerialMessage(int port, Direction direction, const unsigned char* bytes, std::size_t count,
                   CheckCode check = CheckCode::kNone);
// A write on port `port` that failed: at once, so that nothing was sent ("not sent to the
// terminal on port 3, the write failed at once: ..."), or after it had begun ("the write to
// the terminal on port 3 failed after it began: ...").
void SerialWriteFailed(int port, const unsigned char* bytes, std::size_t count, CheckCode check,
                       bool atOnce);
// A message wait on port `port` that ended without an ETX, with the bytes that had come.
void SerialMessageFailed(int port, const unsigned char* bytes, std::size_t count,
                         std::string_view why);

// A text written into the caller's buffer (code page 949): `buffer` "label" "text".
void CallerText(std::string_view buffer, std::string_view label, std::string_view text);

// A line of the library's own words.
void Note(std::string_view text);

}  // namespace zepra::trace
