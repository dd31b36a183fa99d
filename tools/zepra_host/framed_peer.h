// The framed exchange as the host plays it: ENQ, frame, ACK or NAK, reply frame.
#pragma once

#include <optional>

#include "tools/zepra_host/peer_session.h"

namespace zepra::tools::host {

// Serves one framed connection; `sequence` numbers the approvals of the run.
void ServeFramed(PeerSession& session, int sequence);

// The reply frame for `body` (STX .. ETX): the body and its check (over the body without its
// leading byte), high byte first; with `wrongCheck` a check that does not match. Pads the
// body with a space before its ETX while the first check byte would end the library's
// receive early (EOT, ENQ, ACK, LF, NAK).
Bytes MakeReplyFrame(Bytes body, bool wrongCheck);

}  // namespace zepra::tools::host
