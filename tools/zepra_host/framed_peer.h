// The framed exchange as the host plays it: ENQ, frame, ACK or NAK, reply frame.
#pragma once

#include <atomic>
#include <optional>

#include "tools/zepra_host/peer_session.h"

namespace zepra::tools::host {

// Serves one framed connection; `approvals` numbers the approvals of the run, as for
// ServeApproval (counted once a frame's check matched).
void ServeFramed(PeerSession& session, std::atomic<int>& approvals);

// The reply frame for `body` (STX .. ETX): the body and its check (over the body without its
// leading byte), high byte first; with `wrongCheck` a check that does not match. Pads the
// body with a space before its ETX while the first check byte would end the library's
// receive early (EOT, ENQ, ACK, LF, NAK).
Bytes MakeReplyFrame(Bytes body, bool wrongCheck);

}  // namespace zepra::tools::host
