// Both settlement-file conversations as the host plays them.
#pragma once

#include <string>

#include "tools/zepra_host/peer_session.h"

namespace zepra::tools::host {

struct SettlementFolders {
  std::string inbox;   // files the library sends are kept here ("" : not kept)
  std::string outbox;  // files the library fetches are served from here
};

// Serves one settlement connection: "FT01" starts a file send, "FR01" a file receive.
void ServeSettlement(PeerSession& session, const SettlementFolders& folders);

// The two conversations, after the library's first message `request`.
void ServeFileSend(PeerSession& session, const Bytes& request,
                   const SettlementFolders& folders);
void ServeFileReceive(PeerSession& session, const Bytes& request,
                      const SettlementFolders& folders);

}  // namespace zepra::tools::host
