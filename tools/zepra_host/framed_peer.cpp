// Host side of the framed exchange.
#include "tools/zepra_host/framed_peer.h"

#include "tools/common/framed_wire.h"
#include "tools/zepra_host/approval_reply.h"

namespace zepra::tools::host {
namespace {

// Plays the host's side of a framed connection in two loops: one answers NAK until a frame is
// acceptable, the other sends the reply until the library stops answering NAK. Both loops run
// without a limit of their own and end early when a read or send fails. The reply body is made
// once; MakeReplyFrame adds the check anew for each attempt.
constexpr int kLongestPadding = 16;

bool FirstByteEndsTheReceive(std::uint16_t check) {
  return EndsFrameReceive(static_cast<char>(check >> 8));
}

}  // namespace

Bytes MakeReplyFrame(Bytes body, bool wrongCheck) {
  for (int pad = 0; pad <= kLongestPadding; ++pad) {
    std::uint16_t check = FrameCheck(body);
    if (wrongCheck) {
      // A different check whose first byte still lets the receive run to its end.
      std::uint16_t wrong = check;
      // Adding 0x0101 steps the first byte too: from 0x0312 it passes 0x0413, 0x0514 and 0x0615
      // (EOT, ENQ, ACK) and stops at 0x0716.
      do {
        wrong = static_cast<std::uint16_t>(wrong + 0x0101);
      } while (FirstByteEndsTheReceive(wrong));
      check = wrong;
    }
    if (!FirstByteEndsTheReceive(check)) return body + CheckBytes(check);
    // The space goes before the final ETX, which must be there, and changes the check for the next
    // round.
    body.insert(body.size() - 1, 1, ' ');
  }
  return WithFrameCheck(body);
}

void ServeFramed(PeerSession& session, std::atomic<int>& approvals) {
  const Behaviour& behaviour = session.behaviour();
  if (behaviour.noEnq) {
    session.Note("no ENQ: staying silent until the library gives up");
    session.AwaitClose(kLibraryFirstByteMs);
    return;
  }
  if (!session.Send(Bytes(1, kEnq))) return;

  int naksSent = 0;
  std::optional<Bytes> request;
  for (;;) {
    request = session.ReadFrame();
    if (!request) return;
    const bool matches = FrameCheckMatches(*request);
    if (matches && naksSent >= behaviour.naks) break;
    session.Note(matches ? "NAK as the scenario asks"
                         : "the frame's check does not match: NAK");
    ++naksSent;
    if (!session.Send(Bytes(1, kNak))) return;
  }

  const Bytes text = request->substr(0, request->size() - kFrameCheckBytes);
  const Bytes body = behaviour.fixedReply ? FrameFixedReply(*behaviour.fixedReply)
                                          : DeriveReply(text, behaviour.verdict, ++approvals);
  int wrongChecksSent = 0;
  for (;;) {
    const bool wrong = wrongChecksSent < behaviour.badChecks;
    if (wrong) {
      session.Note("sending a wrong check as the scenario asks");
      ++wrongChecksSent;
    }
    if (!session.Send(MakeReplyFrame(body, wrong), kFrameCheckBytes)) return;
    const auto answer = session.ReadByte();
    if (!answer) return;
    if (*answer == static_cast<unsigned char>(kAck)) break;
    if (*answer != static_cast<unsigned char>(kNak)) {
      session.Note("expected ACK or NAK from the library");
      break;
    }
  }
  session.AwaitClose();
}

}  // namespace zepra::tools::host
