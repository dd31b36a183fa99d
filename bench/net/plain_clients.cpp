// The plain reference clients of the approval and the framed exchange.
#include "bench/net/plain_clients.h"

#include <cstring>
#include <string>

#include "bench/common/bytewise_crc.h"
#include "bench/net/bench_socket.h"
#include "bench/net/exchange_bytes.h"

namespace zepra::bench {

bool PlainApproval(int port) {
  const Socket socket = ConnectToLoopback(port);
  if (socket == kNoSocket) return false;
  const std::string& request = ApprovalRequest();
  const std::string& expected = ApprovalReply();
  char reply[1025];
  char eot = 0;
  const bool whole =
      SendOnce(socket, request.data(), request.size()) &&
      ReceiveOnce(socket, reply, sizeof reply) == static_cast<long>(expected.size()) &&
      std::memcmp(reply, expected.data(), expected.size()) == 0 && SendOnce(socket, &kAck, 1) &&
      ReceiveOnce(socket, &eot, 1) == 1 && eot == kEot;
  CloseSocket(socket);
  return whole;
}

bool PlainFramed(int port) {
  const Socket socket = ConnectToLoopback(port);
  if (socket == kNoSocket) return false;
  const std::string& text = FramedRequestText();
  const std::string& expected = FramedReplyFrame();
  char enq = 0;
  char frame[1024];
  char reply[1025];
  bool whole = ReceiveOnce(socket, &enq, 1) == 1 && enq == kEnq;
  if (whole) {
    std::memcpy(frame, text.data(), text.size());
    const std::uint16_t check =
        BytewiseCrc16(reinterpret_cast<const unsigned char*>(text.data()) + 1, text.size() - 1);
    frame[text.size()] = static_cast<char>(check >> 8);
    frame[text.size() + 1] = static_cast<char>(check & 0xFF);
    const long got = SendOnce(socket, frame, text.size() + 2)
                         ? ReceiveOnce(socket, reply, sizeof reply)
                         : -1;
    whole = got == static_cast<long>(expected.size()) &&
            FrameCheckMatches(std::string_view(reply, static_cast<std::size_t>(got))) &&
            SendOnce(socket, &kAck, 1);
  }
  CloseSocket(socket);
  return whole;
}

}  // namespace zepra::bench
