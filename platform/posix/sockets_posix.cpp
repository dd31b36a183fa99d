// POSIX backend of the host link's sockets: BSD sockets, errno mapped to Windows codes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/posix/error_map_posix.h"
#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_calls.h"

namespace zepra::platform::posix {
namespace {

thread_local ErrorCode lastSocketError = kErrorSuccess;

void KeepErrno() { lastSocketError = SocketErrorFromErrno(errno); }

class PosixSocketApi final : public SocketApi {
 public:
  // There is no socket library to start on POSIX systems.
  bool StartLibrary() override { return true; }
  void StopLibrary() override {}

  SocketHandle OpenStream() override {
    const int fd = Calls().socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      KeepErrno();
      return kNoSocket;
    }
    return fd;
  }

  std::uint32_t ParseIpv4(const char* text) override {
    return text != nullptr ? ::inet_addr(text) : INADDR_NONE;
  }

  bool Connect(SocketHandle socket, std::uint32_t address, std::uint16_t port) override {
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_port = htons(port);
    host.sin_addr.s_addr = address;
    if (Calls().connect(static_cast<int>(socket), reinterpret_cast<const sockaddr*>(&host),
                  sizeof host) != 0) {
      KeepErrno();
      return false;
    }
    return true;
  }

  int Send(SocketHandle socket, const void* data, int count) override {
    // MSG_NOSIGNAL: a peer that has gone away gives an error result, not SIGPIPE.
    const auto sent =
        Calls().send(static_cast<int>(socket), data, static_cast<size_t>(count), MSG_NOSIGNAL);
    if (sent < 0) {
      KeepErrno();
      return -1;
    }
    return static_cast<int>(sent);
  }

  int ReceiveByte(SocketHandle socket, unsigned char* byte) override {
    const auto received = Calls().recv(static_cast<int>(socket), byte, 1, 0);
    if (received < 0) {
      KeepErrno();
      return -1;
    }
    return static_cast<int>(received);
  }

  // poll rather than select: it has no limit on the descriptor's number. Readable, as for
  // select, includes a closed or failed connection, which the next read then reports.
  int WaitReadable(SocketHandle socket, int seconds) override {
    if (seconds < 0) {
      lastSocketError = SocketErrorFromErrno(EINVAL);
      return -1;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd watched{static_cast<int>(socket), POLLIN, 0};
      const int ready =
          Calls().poll(&watched, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (ready > 0 && (watched.revents & POLLNVAL) != 0) {
        lastSocketError = SocketErrorFromErrno(EBADF);
        return -1;
      }
      if (ready >= 0) return ready;
      if (errno != EINTR) {
        KeepErrno();
        return -1;
      }
    }
  }

  void Close(SocketHandle socket) override { Calls().close(static_cast<int>(socket)); }

  ErrorCode LastError() override { return lastSocketError; }
};

}  // namespace

SocketApi& PosixSockets() {
  static PosixSocketApi api;
  return api;
}

}  // namespace zepra::platform::posix
