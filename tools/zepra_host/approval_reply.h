// The reply the host simulator derives from an approval request.
#pragma once

#include "tools/common/bytes.h"
#include "tools/zepra_host/host_behaviour.h"

namespace zepra::tools::host {

// Layout of a derived reply (the simulator's own; a real host defines its own layout):
//   STX, the request's first 42 bytes (after its STX, control bytes as spaces, padded with
//   spaces), "RS", a four-character reply code ("0000" approved, "7001" declined), an
//   eight-digit approval number ("00000000" when declined), the message text in code page
//   949, ETX. It holds no byte that ends a host receive early (ETX, EOT, ENQ, ACK, LF, CR,
//   NAK) before its ETX.
inline constexpr std::size_t kEchoedHeaderLength = 42;
inline constexpr const char* kApprovedCode = "0000";
inline constexpr const char* kDeclinedCode = "7001";
// "정상승인" (approved)
inline constexpr const char kApprovedText[] = "\xC1\xA4\xBB\xF3\xBD\xC2\xC0\xCE";
// "승인거절" (declined)
inline constexpr const char kDeclinedText[] = "\xBD\xC2\xC0\xCE\xB0\xC5\xC0\xFD";

// The reply body (STX up to ETX) for `request`; `sequence` makes the approval number.
Bytes DeriveReply(const Bytes& request, Verdict verdict, int sequence);

// The reply body for a fixed reply text: sent as it is when it starts with STX, else framed
// as STX, text, ETX.
Bytes FrameFixedReply(const Bytes& text);

}  // namespace zepra::tools::host
