// Host side of the settlement-file conversations: the first message chooses which.
#include "tools/zepra_host/settlement_peer.h"

#include "tools/common/settlement_wire.h"

namespace zepra::tools::host {

void ServeSettlement(PeerSession& session, const SettlementFolders& folders) {
  const auto request = session.ReadExactly(kSettlementMessageLength);
  if (!request) return;
  const std::string_view code = CodeOf(*request);
  if (code == "FT01") return ServeFileSend(session, *request, folders);
  if (code == "FR01") return ServeFileReceive(session, *request, folders);
  session.Note("a settlement conversation starts with FT01 or FR01");
  session.AwaitClose();
}

}  // namespace zepra::tools::host
