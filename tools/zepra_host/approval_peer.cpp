// Host side of the approval exchange: read the request, reply, take the ACK, send EOT.
#include "tools/zepra_host/approval_peer.h"

#include "tools/zepra_host/approval_reply.h"

namespace zepra::tools::host {

void ServeApproval(PeerSession& session, std::atomic<int>& approvals) {
  const auto request = session.ReadRequest();
  if (!request) return;
  const Behaviour& behaviour = session.behaviour();
  const Bytes reply = behaviour.fixedReply
                          ? *behaviour.fixedReply
                          : DeriveReply(*request, behaviour.verdict, ++approvals);
  if (!session.Send(reply)) return;
  const auto answer = session.ReadByte();
  if (!answer) return;
  if (*answer != static_cast<unsigned char>(kAck))
    session.Note("expected ACK from the library");
  if (behaviour.noEot) {
    session.Note("holding back the EOT");
  } else if (!session.Send(Bytes(1, kEot))) {
    return;
  }
  session.AwaitClose();
}

}  // namespace zepra::tools::host
