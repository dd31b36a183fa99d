// Host side of the framed exchange.
#include "tools/zepra_host/framed_peer.h"

#include "tools/common/check_codes.h"
#include "tools/zepra_host/approval_reply.h"

namespace zepra::tools::host {
namespace {

constexpr int kLongestPadding = 16;

bool EndsFrameReceive(unsigned char byte) {
  return byte == 0x04 || byte == 0x05 || byte == 0x06 || byte == 0x0A || byte == 0x15;
}

Bytes CheckBytes(std::uint16_t check) {
  return Bytes{static_cast<char>(check >> 8), static_cast<char>(check & 0xFF)};
}

}  // namespace

Bytes MakeReplyFrame(Bytes body, bool wrongCheck) {
  for (int pad = 0; pad <= kLongestPadding; ++pad) {
    std::uint16_t check = Crc16Xmodem(std::string_view(body).substr(1));
    if (wrongCheck) {
      // A different check whose first byte still lets the receive run to its end.
      std::uint16_t wrong = check;
      do {
        wrong = static_cast<std::uint16_t>(wrong + 0x0101);
      } while (EndsFrameReceive(static_cast<unsigned char>(wrong >> 8)));
      check = wrong;
    }
    if (!EndsFrameReceive(static_cast<unsigned char>(check >> 8)))
      return body + CheckBytes(check);
    body.insert(body.size() - 1, 1, ' ');
  }
  return body + CheckBytes(Crc16Xmodem(std::string_view(body).substr(1)));
}

bool FrameCheckMatches(const Bytes& frame) {
  if (frame.size() < 3) return false;
  const std::uint16_t check = Crc16Xmodem(std::string_view(frame).substr(1, frame.size() - 3));
  const auto high = static_cast<unsigned char>(frame[frame.size() - 2]);
  const auto low = static_cast<unsigned char>(frame[frame.size() - 1]);
  return check == ((high << 8) | low);
}

void ServeFramed(PeerSession& session, int sequence) {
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

  const Bytes text = request->substr(0, request->size() - 2);
  const Bytes body = behaviour.fixedReply ? FrameFixedReply(*behaviour.fixedReply)
                                          : DeriveReply(text, behaviour.verdict, sequence);
  int wrongChecksSent = 0;
  for (;;) {
    const bool wrong = wrongChecksSent < behaviour.badChecks;
    if (wrong) {
      session.Note("sending a wrong check as the scenario asks");
      ++wrongChecksSent;
    }
    if (!session.Send(MakeReplyFrame(body, wrong), 2)) return;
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
