// The approval exchange as the host plays it: request, reply, ACK, EOT.
#pragma once

#include <atomic>

#include "tools/zepra_host/peer_session.h"

namespace zepra::tools::host {

// Serves one approval connection; `approvals` numbers the approvals of the run, counted when
// a request is whole (a connection that ends without one, as a tap's try of its host, takes
// no number).
void ServeApproval(PeerSession& session, std::atomic<int>& approvals);

}  // namespace zepra::tools::host
