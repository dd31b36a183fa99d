// POSIX backend of the host link's sockets: BSD sockets, errno mapped to Windows codes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>

#include "platform/move_all.h"
#include "platform/posix/error_map_posix.h"
#include "platform/posix/last_error.h"
#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/uninterrupted.h"

namespace zepra::platform::posix {
namespace {

using SocketError = LastErrorOf<struct SocketCalls>;

int Descriptor(SocketHandle socket) { return static_cast<int>(socket); }

class PosixSocketApi final : public SocketApi {
 public:
  // There is no socket library to start on POSIX systems.
  bool StartLibrary() override { return true; }
  void StopLibrary() override {}

  SocketHandle OpenStream() override {
    const int fd = Calls().socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return SocketError::Fail(SocketErrorFromErrno(errno), kNoSocket);
    return fd;
  }

  std::uint32_t ParseIpv4(const char* text) override {
    return text != nullptr ? ::inet_addr(text) : kNoIpv4Address;
  }

  bool Connect(SocketHandle socket, std::uint32_t address, std::uint16_t port) override {
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_port = htons(port);
    host.sin_addr.s_addr = address;
    if (Calls().connect(Descriptor(socket), reinterpret_cast<const sockaddr*>(&host),
                        sizeof host) != 0) {
      return SocketError::Fail(SocketErrorFromErrno(errno), false);
    }
    return true;
  }

  // Windows' blocking send takes every byte or fails; a POSIX send may stop early at a
  // signal, so the rest follows here until every byte is taken or a real error comes.
  int Send(SocketHandle socket, const void* data, int count) override {
    const std::span bytes(static_cast<const unsigned char*>(data),
                          static_cast<std::size_t>(std::max(count, 0)));
    // A send that takes nothing is not seen on a stream socket; the caller sees a short send.
    const std::int64_t sent = MoveAll(bytes, [&](std::span<const unsigned char> rest) {
      // MSG_NOSIGNAL: a peer that has gone away gives an error result, not SIGPIPE.
      return Uninterrupted([&] {
        return Calls().send(Descriptor(socket), rest.data(), rest.size(), MSG_NOSIGNAL);
      });
    });
    if (sent < 0) return SocketError::Fail(SocketErrorFromErrno(errno), -1);
    return static_cast<int>(sent);
  }

  int Receive(SocketHandle socket, void* buffer, int count) override {
    return Read(socket, buffer, count, 0);
  }

  int Peek(SocketHandle socket, void* buffer, int count) override {
    return Read(socket, buffer, count, MSG_PEEK);
  }

  int WaitReadable(SocketHandle socket, int seconds) override {
    if (seconds < 0) return SocketError::Fail(kWsaInvalidArgument, -1);
    return Poll(socket, std::chrono::seconds(seconds));
  }

  int WaitReadableMs(SocketHandle socket, std::uint32_t milliseconds) override {
    return Poll(socket, std::chrono::milliseconds(milliseconds));
  }

  void Close(SocketHandle socket) override { Calls().close(Descriptor(socket)); }

  ErrorCode LastError() override { return SocketError::Code(); }

 private:
  static int Read(SocketHandle socket, void* buffer, int count, int flags) {
    const auto received =
        Calls().recv(Descriptor(socket), buffer, static_cast<size_t>(count), flags);
    if (received < 0) return SocketError::Fail(SocketErrorFromErrno(errno), -1);
    return static_cast<int>(received);
  }

  // poll rather than select: it has no limit on the descriptor's number. A signal or a
  // passing shortage of the system (EINTR, EAGAIN) resumes the wait for the time left.
  static int Poll(SocketHandle socket, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      const auto leftMs = std::clamp<std::int64_t>(left.count(), 0, INT_MAX);
      pollfd watched{Descriptor(socket), POLLIN, 0};
      const int ready = Calls().poll(&watched, 1, static_cast<int>(leftMs));
      if (ready > 0 && (watched.revents & POLLNVAL) != 0)
        return SocketError::Fail(kWsaBadDescriptor, -1);
      if (ready >= 0) return ready;
      if (errno != EINTR && errno != EAGAIN)
        return SocketError::Fail(SocketErrorFromErrno(errno), -1);
      if (Clock::now() >= deadline) return 0;  // the time ran out while it was resumed
    }
  }
};

}  // namespace

SocketApi& PosixSockets() {
  static PosixSocketApi api;
  return api;
}

}  // namespace zepra::platform::posix
