// The plain reference clients of the approval and the framed exchange.
#include "bench/net/plain_clients.h"

#include <cstring>
#include <string>

#include "bench/common/bytewise_crc.h"
#include "bench/net/exchange_bytes.h"
#include "tools/common/tcp.h"

namespace zepra::bench {

namespace {

// Plays the client's side of the approval and the framed conversation in straight chains of single
// sends and receives, where the first step that goes wrong ends the exchange with false.
// PlainApproval only adds the connection to PlainApprovalOn. Both conversations acknowledge the
// reply with this one-byte view.
const std::string_view kAckByte(&kAck, 1);

}  // namespace

bool PlainApproval(int port) {
  tools::TcpConnection socket = tools::TcpConnection::ConnectToLoopback(port);
  return socket.open() && PlainApprovalOn(socket);
}

bool PlainApprovalOn(tools::TcpConnection& socket) {
  const std::string& request = ApprovalRequest();
  const std::string& expected = ApprovalReply();
  char reply[1025];
  char eot = 0;
  // The length is tested before the bytes, so memcmp reads only what was received. A reply that
  // arrives in two pieces counts as a failure, since there is no second read.
  return socket.SendOnce(request) &&
         socket.ReceiveOnce(reply, sizeof reply) == static_cast<long>(expected.size()) &&
         std::memcmp(reply, expected.data(), expected.size()) == 0 &&
         socket.SendOnce(kAckByte) && socket.ReceiveOnce(&eot, 1) == 1 && eot == kEot;
}

bool PlainFramed(int port) {
  tools::TcpConnection socket = tools::TcpConnection::ConnectToLoopback(port);
  if (!socket.open()) return false;
  const std::string& text = FramedRequestText();
  const std::string& expected = FramedReplyFrame();
  char enq = 0;
  char frame[1024];
  char reply[1025];
  bool whole = socket.ReceiveOnce(&enq, 1) == 1 && enq == kEnq;
  if (whole) {
    std::memcpy(frame, text.data(), text.size());
    // The check leaves out the text's first byte and follows the text high byte first: 0x1234 goes
    // out as 0x12, 0x34.
    const std::uint16_t check =
        BytewiseCrc16(reinterpret_cast<const unsigned char*>(text.data()) + 1, text.size() - 1);
    frame[text.size()] = static_cast<char>(check >> 8);
    frame[text.size() + 1] = static_cast<char>(check & 0xFF);
    // A failed send gives -1, which matches no frame size, so the cast below is never reached with
    // it.
    const long got = socket.SendOnce(std::string_view(frame, text.size() + 2))
                         ? socket.ReceiveOnce(reply, sizeof reply)
                         : -1;
    whole = got == static_cast<long>(expected.size()) &&
            FrameCheckMatches(std::string_view(reply, static_cast<std::size_t>(got))) &&
            socket.SendOnce(kAckByte);
  }
  return whole;
}

}  // namespace zepra::bench
