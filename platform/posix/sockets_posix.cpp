// POSIX backend of the host link's sockets: BSD sockets, errno mapped to Windows codes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>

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

int SocketDescriptor(SocketHandle socket) { return static_cast<int>(socket); }

// The table's monotonic clock.
std::chrono::nanoseconds Now() {
  timespec now{};
  InstalledPosixCalls().clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Blocking or not, by FIONBIO (the socket's other flags stay): true when set.
bool SetNonBlocking(int fd, bool on) {
  int value = on ? 1 : 0;
  return InstalledPosixCalls().ioctl(fd, FIONBIO, &value) == 0;
}

// Ends an attempt that is still under way (connect to AF_UNSPEC), so that the socket is
// unconnected again, as Windows leaves it after its own time-out, and a second attempt on
// it starts afresh instead of meeting EALREADY.
void Dissolve(int fd) {
  sockaddr none{};
  none.sa_family = AF_UNSPEC;
  InstalledPosixCalls().connect(fd, &none, sizeof none);
}

class PosixSocketApi final : public SocketApi {
 public:
  // There is no socket library to start on POSIX systems.
  bool StartLibrary() override { return true; }
  void StopLibrary() override {}

  SocketHandle OpenStream() override {
    const int fd = InstalledPosixCalls().socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return SocketError::Fail(SocketErrorFromErrno(errno), kNoSocket);
    return fd;
  }

  std::uint32_t ParseIpv4(const char* text) override {
    return text != nullptr ? ::inet_addr(text) : kNoIpv4Address;
  }

  // Non-blocking for the attempt only: the session's sends and reads block, as on Windows.
  bool Connect(SocketHandle socket, std::uint32_t address, std::uint16_t port) override {
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_port = htons(port);
    host.sin_addr.s_addr = address;
    const int fd = SocketDescriptor(socket);
    if (!SetNonBlocking(fd, true)) return SocketError::Fail(SocketErrorFromErrno(errno), false);
    ErrorCode failure = ConnectWithin(fd, host, std::chrono::milliseconds(kConnectLimitMs));
    if (!SetNonBlocking(fd, false) && failure == kErrorSuccess) {
      failure = SocketErrorFromErrno(errno);
    }
    if (failure == kErrorSuccess) return true;
    return SocketError::Fail(failure, false);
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
        return InstalledPosixCalls().send(SocketDescriptor(socket), rest.data(), rest.size(),
                                          MSG_NOSIGNAL);
      });
    });
    if (sent < 0) return SocketError::Fail(SocketErrorFromErrno(errno), -1);
    return static_cast<int>(sent);
  }

  bool SetReceiveLimit(SocketHandle socket, std::uint32_t milliseconds) override {
    const timeval limit{static_cast<time_t>(milliseconds / 1000),
                        static_cast<suseconds_t>(milliseconds % 1000) * 1000};
    if (InstalledPosixCalls().setsockopt(SocketDescriptor(socket), SOL_SOCKET, SO_RCVTIMEO,
                                         &limit, sizeof limit) != 0) {
      return SocketError::Fail(SocketErrorFromErrno(errno), false);
    }
    return true;
  }

  int Receive(SocketHandle socket, void* buffer, int count) override {
    const auto began = Now();
    const auto received = InstalledPosixCalls().recv(SocketDescriptor(socket), buffer,
                                                     static_cast<size_t>(count), 0);
    if (received >= 0) return static_cast<int>(received);
    const int error = errno;
    if ((error == EAGAIN || error == EWOULDBLOCK) &&
        LimitRanOut(SocketDescriptor(socket), began)) {
      return SocketError::Fail(kWsaTimedOut, -1);
    }
    return SocketError::Fail(SocketErrorFromErrno(error), -1);
  }

  int WaitReadableMs(SocketHandle socket, std::uint32_t milliseconds) override {
    return Poll(SocketDescriptor(socket), POLLIN, std::chrono::milliseconds(milliseconds));
  }

  bool SetLinger(SocketHandle socket, bool on, std::uint16_t seconds) override {
    const linger setting{on ? 1 : 0, seconds};
    if (InstalledPosixCalls().setsockopt(SocketDescriptor(socket), SOL_SOCKET, SO_LINGER,
                                         &setting, sizeof setting) != 0) {
      return SocketError::Fail(SocketErrorFromErrno(errno), false);
    }
    return true;
  }

  void Close(SocketHandle socket) override {
    InstalledPosixCalls().close(SocketDescriptor(socket));
  }

  ErrorCode LastError() override { return SocketError::Code(); }

 private:
  // Whether a blocking recv begun at `began` that gave EAGAIN did so because the socket's
  // receive limit ran out. A signal gives EINTR instead, so an EAGAIN long before the limit
  // (less than half of it) is a passing shortage of the system: "would block", which the
  // host link tries again within its own deadline. So is one whose limit cannot be read.
  static bool LimitRanOut(int fd, std::chrono::nanoseconds began) {
    timeval limit{};
    socklen_t size = sizeof limit;
    if (InstalledPosixCalls().getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, &size) != 0)
      return false;
    const auto limitTime =
        std::chrono::seconds(limit.tv_sec) + std::chrono::microseconds(limit.tv_usec);
    return limitTime.count() > 0 && (Now() - began) * 2 >= limitTime;
  }

  // One attempt on the non-blocking `fd`, given up when `limit` has passed: kErrorSuccess,
  // or the failure's code. An attempt that fails at once, or that the host refuses, fails
  // with the system's own code and leaves the socket unconnected for a second attempt; a failed
  // wait or look at the result with its code, the attempt then left as it is: a second connect
  // on the socket finds what became of it (connected, or EALREADY while it is still under way).
  static ErrorCode ConnectWithin(int fd, const sockaddr_in& host,
                                 std::chrono::milliseconds limit) {
    if (InstalledPosixCalls().connect(fd, reinterpret_cast<const sockaddr*>(&host),
                                      sizeof host) != 0 &&
        errno != EINPROGRESS) {
      return SocketErrorFromErrno(errno);
    }
    // Writable once the attempt has ended either way; SO_ERROR then tells which.
    const int ended = Poll(fd, POLLOUT, limit);
    if (ended < 0) return SocketError::Code();
    if (ended == 0) {
      Dissolve(fd);
      return kWsaTimedOut;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (InstalledPosixCalls().getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
      return SocketErrorFromErrno(errno);
    }
    if (error == 0) return kErrorSuccess;
    // An attempt that ended in failure leaves the socket still "connecting" to Linux, and
    // the second attempt would fail at once with ECONNABORTED without a packet sent.
    Dissolve(fd);
    return SocketErrorFromErrno(error);
  }

  // poll rather than select: it has no limit on the descriptor's number. A signal or a
  // passing shortage of the system (EINTR, EAGAIN) resumes the wait for the time left.
  static int Poll(int fd, short events, std::chrono::milliseconds limit) {
    const auto deadline = Now() + limit;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Now());
      const auto leftMs = std::clamp<std::int64_t>(left.count(), 0, INT_MAX);
      pollfd watched{fd, events, 0};
      const int ready = InstalledPosixCalls().poll(&watched, 1, static_cast<int>(leftMs));
      if (ready > 0 && (watched.revents & POLLNVAL) != 0)
        return SocketError::Fail(kWsaBadDescriptor, -1);
      if (ready >= 0) return ready;
      if (errno != EINTR && errno != EAGAIN)
        return SocketError::Fail(SocketErrorFromErrno(errno), -1);
      if (Now() >= deadline) return 0;  // the time ran out while it was resumed
    }
  }
};

}  // namespace

SocketApi& PosixSockets() {
  static PosixSocketApi api;
  return api;
}

}  // namespace zepra::platform::posix
