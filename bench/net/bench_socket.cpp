// Plain blocking loopback sockets over BSD sockets or Windows Sockets.
// clang-format off
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
// clang-format on

#include "bench/net/bench_socket.h"

namespace zepra::bench {
namespace {

#if defined(_WIN32)
using Raw = SOCKET;
using Length = int;
constexpr int kSendFlags = 0;
bool Failed(Raw raw) { return raw == INVALID_SOCKET; }
#else
using Raw = int;
using Length = socklen_t;
constexpr int kSendFlags = MSG_NOSIGNAL;  // a peer that has gone is an error, not SIGPIPE
bool Failed(Raw raw) { return raw < 0; }
#endif

Raw ToRaw(Socket socket) { return static_cast<Raw>(socket); }

// Takes the port in host byte order and stores it and the address in network order. Port 0 leaves
// the choice of a port to bind.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace

bool StartSockets() {
#if defined(_WIN32)
  // The static's initialiser runs WSAStartup on the first call only; later calls return that first
  // result, a failure included.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
#else
  return true;
#endif
}

Socket ListenOnLoopback(int& port) {
  const Raw raw = ::socket(AF_INET, SOCK_STREAM, 0);
  if (Failed(raw)) return kNoSocket;
  sockaddr_in address = Loopback(0);
  // getsockname reads this as the room in the address and writes back the length it used, so it
  // must be set beforehand.
  Length size = sizeof address;
  // The order matters: bind assigns the port, listen opens the queue, and getsockname then
  // overwrites the requested port 0 with the one assigned. A failed step stops the chain.
  if (::bind(raw, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(raw, 16) != 0 ||
      ::getsockname(raw, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // The socket is closed here because the caller gets only kNoSocket and could not release it.
    // The port argument stays unchanged on failure.
    CloseSocket(static_cast<Socket>(raw));
    return kNoSocket;
  }
  port = ntohs(address.sin_port);
  return static_cast<Socket>(raw);
}

Socket AcceptWithin(Socket listener, int timeoutMs) {
  // accept on a blocking socket has no time limit of its own, so the wait is done first and accept
  // is called only once a connection is pending.
  if (!ReadableWithin(listener, timeoutMs)) return kNoSocket;
  const Raw raw = ::accept(ToRaw(listener), nullptr, nullptr);
  return Failed(raw) ? kNoSocket : static_cast<Socket>(raw);
}

Socket ConnectToLoopback(int port) {
  const Raw raw = ::socket(AF_INET, SOCK_STREAM, 0);
  if (Failed(raw)) return kNoSocket;
  const sockaddr_in address = Loopback(port);
  if (::connect(raw, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    CloseSocket(static_cast<Socket>(raw));
    return kNoSocket;
  }
  return static_cast<Socket>(raw);
}

bool SendOnce(Socket socket, const void* bytes, std::size_t count) {
  // A partial send and an error (-1) both differ from the count and give false; the rest is not
  // sent again. The count is narrowed to int for Windows Sockets, so it has to fit in one.
  const long sent = static_cast<long>(::send(ToRaw(socket), static_cast<const char*>(bytes),
                                             static_cast<int>(count), kSendFlags));
  return sent == static_cast<long>(count);
}

long ReceiveOnce(Socket socket, void* buffer, std::size_t capacity) {
  return static_cast<long>(
      ::recv(ToRaw(socket), static_cast<char*>(buffer), static_cast<int>(capacity), 0));
}

bool ReceiveExactly(Socket socket, void* buffer, std::size_t count) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  // TCP keeps no message boundaries, so 300 bytes may come as 100 and then 200; each pass asks
  // only for what is left and never reads past the count. A count of 0 succeeds without a receive
  // call.
  while (done < count) {
    const long got = ReceiveOnce(socket, bytes + done, count - done);
    // A close (0) and an error (-1) both end the wait, with the bytes already received left in the
    // buffer.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool ReadableWithin(Socket socket, int timeoutMs) {
#if defined(_WIN32)
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(ToRaw(socket), &readable);
  // select wants seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // Windows Sockets ignores the first argument. A timeout (0) and an error (-1) both count as not
  // readable.
  return ::select(0, &readable, nullptr, nullptr, &limit) > 0;
#else
  pollfd watched{ToRaw(socket), POLLIN, 0};
  // A hang-up or socket error also makes poll return 1, so true promises that a receive will not
  // wait, not that data is there.
  return ::poll(&watched, 1, timeoutMs) > 0;
#endif
}

void SendWithoutDelay(Socket socket) {
  // TCP_NODELAY turns off Nagle's algorithm, which could hold back a small segment until earlier
  // data is acknowledged.
  const int on = 1;
  ::setsockopt(ToRaw(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
               sizeof on);
}

void CloseSocket(Socket socket) {
  // Accepts kNoSocket, so the result of a failed open can be passed without a check.
  if (socket == kNoSocket) return;
#if defined(_WIN32)
  ::closesocket(ToRaw(socket));
#else
  ::close(ToRaw(socket));
#endif
}

}  // namespace zepra::bench
