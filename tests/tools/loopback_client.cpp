// The hand-made loopback client of the host simulator tests.
#include "tests/tools/loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace zepra::tools::testing {

// Wraps one TCP socket to the loopback address. If connecting fails, fd_ stays at -1: Send then
// does nothing, and the two waits run into their time-out because poll ignores a negative
// descriptor. Receive and ClosedByPeer fix one deadline at the start and wait only for what is
// left of it, so a peer that trickles bytes cannot extend it.
LoopbackClient::LoopbackClient(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

LoopbackClient::~LoopbackClient() {
  if (fd_ >= 0) close(fd_);
}

void LoopbackClient::Send(const std::string& bytes) {
  // MSG_NOSIGNAL keeps a closed peer from ending the test program with SIGPIPE.
  if (fd_ >= 0) (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::optional<std::string> LoopbackClient::Receive(std::size_t count, int timeoutMs) {
  std::string bytes;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (bytes.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          limit - std::chrono::steady_clock::now())
                          .count();
    pollfd entry{fd_, POLLIN, 0};
    // The test of `left` comes first because a negative time-out would make poll wait without
    // limit.
    if (left <= 0 || poll(&entry, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char chunk[1024];
    // Asks for no more than is still missing, so later bytes stay in the socket for the next call.
    const ssize_t got = recv(fd_, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
    if (got <= 0) return std::nullopt;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

bool LoopbackClient::ClosedByPeer(int timeoutMs) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          limit - std::chrono::steady_clock::now())
                          .count();
    pollfd entry{fd_, POLLIN, 0};
    if (left <= 0 || poll(&entry, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[256];
    const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    // Zero is the end of the stream; an error such as a reset counts as closed too.
    if (got <= 0) return true;
  }
}

}  // namespace zepra::tools::testing
