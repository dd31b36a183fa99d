// Derivation of approval replies from requests.
#include "tools/zepra_host/approval_reply.h"

#include <cstdio>

#include "tools/common/framed_wire.h"

namespace zepra::tools::host {
namespace {

// Builds the body of a host reply, STX up to ETX, either from a request or from a fixed text. Both
// ways keep bytes that end a receive out of the middle: DeriveReply turns control bytes into
// spaces, FrameFixedReply drops them.
bool EndsAHostReceive(char byte) { return EndsApprovalReply(byte) || EndsFrameReceive(byte); }

}  // namespace

Bytes DeriveReply(const Bytes& request, Verdict verdict, int sequence) {
  // Skips the STX only when there is one, so an empty request passes and yields a header of
  // spaces.
  std::size_t start = !request.empty() && request[0] == kStx ? 1 : 0;
  Bytes header = request.substr(start, kEchoedHeaderLength);
  for (char& byte : header) {
    if (static_cast<unsigned char>(byte) < 0x20) byte = ' ';
  }
  header.resize(kEchoedHeaderLength, ' ');
  const bool approved = verdict == Verdict::kApprove;
  char number[kApprovalNumberWidth + 8];
  // Eight digits at most: approval 100000001 becomes 00000001, and a decline carries 00000000.
  std::snprintf(number, sizeof number, "%08d", approved ? sequence % 100000000 : 0);
  Bytes reply(1, kStx);
  reply += header;
  reply += "RS";
  reply += approved ? kApprovedCode : kDeclinedCode;
  reply += number;
  reply += approved ? kApprovedText : kDeclinedText;
  reply.push_back(kEtx);
  return reply;
}

Bytes FrameFixedReply(const Bytes& text) {
  if (!text.empty() && text[0] == kStx) return text;
  Bytes reply(1, kStx);
  for (const char byte : text) {
    // Dropped, not replaced: A, ETX, B becomes STX, A, B, ETX.
    if (!EndsAHostReceive(byte)) reply.push_back(byte);
  }
  reply.push_back(kEtx);
  return reply;
}

}  // namespace zepra::tools::host
