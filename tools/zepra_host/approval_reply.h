// The reply the host simulator derives from an approval request.
#pragma once

#include "tools/common/approval_wire.h"
#include "tools/common/bytes.h"
#include "tools/zepra_host/host_behaviour.h"

namespace zepra::tools::host {

// The reply body (STX up to ETX) for `request`, in the layout of approval_wire.h: the echoed
// header is the request after its STX, control bytes as spaces, padded with spaces, so that
// no byte before the ETX ends a receive early (ETX, EOT, ENQ, ACK, LF, CR, NAK); `sequence`
// makes the approval number.
Bytes DeriveReply(const Bytes& request, Verdict verdict, int sequence);

// The reply body for a fixed reply text: sent as it is when it starts with STX, else framed
// as STX, text, ETX.
Bytes FrameFixedReply(const Bytes& text);

}  // namespace zepra::tools::host
