// The approval exchange as the host plays it: request, reply, ACK, EOT.
#pragma once

#include "tools/zepra_host/peer_session.h"

namespace zepra::tools::host {

// Serves one approval connection; `sequence` numbers the approvals of the run.
void ServeApproval(PeerSession& session, int sequence);

}  // namespace zepra::tools::host
