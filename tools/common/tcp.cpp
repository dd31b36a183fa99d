// TCP server sockets over BSD sockets or Windows Sockets.
#include "tools/common/tcp.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
using SocketLength = int;
#else
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using SocketLength = socklen_t;
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "tools/common/deadline.h"

namespace zepra::tools {
namespace {

#if defined(_WIN32)
using Raw = SOCKET;
constexpr int kSendFlags = 0;
void CloseRaw(NativeSocket socket) { closesocket(static_cast<Raw>(socket)); }
bool Failed(Raw raw) { return raw == INVALID_SOCKET; }
#else
using Raw = int;
constexpr int kSendFlags = MSG_NOSIGNAL;  // a peer that has gone is an error, not SIGPIPE
void CloseRaw(NativeSocket socket) { ::close(static_cast<Raw>(socket)); }
bool Failed(Raw raw) { return raw < 0; }
#endif

Raw ToRaw(NativeSocket socket) { return static_cast<Raw>(socket); }

// Readability of one socket within timeoutMs: > 0 ready, 0 time-out, < 0 error.
int WaitReadable(NativeSocket socket, int timeoutMs) {
#if defined(_WIN32)
  fd_set set;
  FD_ZERO(&set);
  FD_SET(ToRaw(socket), &set);
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &limit);
#else
  pollfd entry{ToRaw(socket), POLLIN, 0};
  return ::poll(&entry, 1, timeoutMs);
#endif
}

#if defined(_WIN32)
constexpr int kRefusedCode = WSAECONNREFUSED;
constexpr int kNoAnswerCode = WSAETIMEDOUT;
int LastSocketError() { return WSAGetLastError(); }
void SetBlocking(Raw raw, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  ioctlsocket(raw, FIONBIO, &nonBlocking);
}
#else
constexpr int kRefusedCode = ECONNREFUSED;
constexpr int kNoAnswerCode = ETIMEDOUT;
int LastSocketError() { return errno; }
void SetBlocking(Raw raw, bool blocking) {
  const int flags = fcntl(raw, F_GETFL, 0);
  fcntl(raw, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}
#endif

constexpr int kCancelPollMs = 100;

// Whether a connection begun without waiting has an outcome within `waitMs`: > 0 it has
// (ask SO_ERROR which), 0 none yet, < 0 the wait failed.
int WaitConnected(Raw raw, int waitMs) {
#if defined(_WIN32)
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(raw, &writable);
  FD_SET(raw, &failed);
  timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
  return select(0, nullptr, &writable, &failed, &limit);
#else
  pollfd entry{raw, POLLOUT, 0};
  const int ready = ::poll(&entry, 1, waitMs);
  return ready < 0 && errno == EINTR ? 0 : ready;
#endif
}

// Connects `raw` to `remote`, waiting at most `limitMs` for the answer: 0 when connected,
// else the system's error code (kNoAnswerCode when the limit passed). The socket is left
// blocking, as the tools use it.
int ConnectWithin(Raw raw, const sockaddr_in& remote, int limitMs,
                  const std::atomic<bool>* cancel) {
  SetBlocking(raw, false);
  int code = 0;
  if (connect(raw, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    code = LastSocketError();
#if defined(_WIN32)
    const bool begun = code == WSAEWOULDBLOCK;
#else
    const bool begun = code == EINPROGRESS;
#endif
    if (begun) {
      const Deadline deadline(limitMs);
      int ready = 0;
      while (ready == 0 && !deadline.Passed() && (cancel == nullptr || !cancel->load())) {
        ready = WaitConnected(raw, std::min(deadline.MillisecondsLeft(), kCancelPollMs));
      }
      if (ready == 0) {
        code = kNoAnswerCode;
      } else if (ready < 0) {
        code = LastSocketError();
      } else {
        int outcome = 0;
        SocketLength length = sizeof outcome;
        getsockopt(raw, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&outcome), &length);
        code = outcome;
      }
    }
  }
  SetBlocking(raw, true);
  return code;
}

// Whether a connection whose read gave its end was in fact reset: Windows reports a reset
// as an error of the read, but Wine as the end of the stream. A send of no bytes tells them
// apart: it succeeds after the peer's orderly end, and fails once the connection is gone.
bool EndedByReset([[maybe_unused]] Raw raw) {
#if defined(_WIN32)
  char none = 0;
  return ::send(raw, &none, 0, 0) == SOCKET_ERROR;
#else
  return false;
#endif
}

Endpoint EndpointOf(const sockaddr_in& address) {
  return Endpoint{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

std::string DescribePeer(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

}  // namespace

bool StartNetworking() {
#if defined(_WIN32)
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
#else
  return true;
#endif
}

TcpConnection TcpConnection::Connect(const std::string& address, std::uint16_t port,
                                     std::string& error, int limitMs, ConnectFailure* failure,
                                     const std::atomic<bool>* cancel) {
  ConnectFailure ignored = ConnectFailure::kNone;
  ConnectFailure& how = failure != nullptr ? *failure : ignored;
  how = ConnectFailure::kOther;
  if (!StartNetworking()) {
    error = "the socket library did not start";
    return {};
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  if (!IsDottedIpv4(address) || inet_pton(AF_INET, address.c_str(), &remote.sin_addr) != 1) {
    error = "not an IPv4 address: " + address;
    return {};
  }
  const Raw raw = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (Failed(raw)) {
    error = "no socket";
    return {};
  }
  TcpConnection connection(static_cast<NativeSocket>(raw), DescribePeer(remote));
  const int code = ConnectWithin(raw, remote, limitMs, cancel);
  if (code != 0) {
    how = code == kRefusedCode    ? ConnectFailure::kRefused
          : code == kNoAnswerCode ? ConnectFailure::kNoAnswer
                                  : ConnectFailure::kOther;
    error = "cannot connect to " + connection.peer() + ": " +
            (how == ConnectFailure::kRefused ? std::string("connection refused")
             : how == ConnectFailure::kNoAnswer
                 ? "no answer within " + std::to_string(limitMs / 1000) + " s"
                 : "error " + std::to_string(code));
    return {};
  }
  how = ConnectFailure::kNone;
  return connection;
}

TcpConnection TcpConnection::ConnectToLoopback(int port) {
  std::string error;
  return Connect(kLoopbackAddress, static_cast<std::uint16_t>(port), error);
}

TcpConnection::TcpConnection(NativeSocket socket, std::string peer)
    : socket_(socket), peer_(std::move(peer)) {}

TcpConnection::~TcpConnection() { Close(); }

TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, kInvalidSocket)),
      peer_(std::move(other.peer_)),
      reset_(other.reset_) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    Close();
    socket_ = std::exchange(other.socket_, kInvalidSocket);
    peer_ = std::move(other.peer_);
    reset_ = other.reset_;
  }
  return *this;
}

ReadStatus TcpConnection::ReadByte(unsigned char& byte, int timeoutMs) {
  if (!open()) return ReadStatus::kClosed;
  const int ready = WaitReadable(socket_, timeoutMs);
  if (ready == 0) return ReadStatus::kTimeout;
  if (ready < 0) {
    reset_ = true;
    return ReadStatus::kClosed;
  }
  char c;
  const auto got = recv(ToRaw(socket_), &c, 1, 0);
  if (got != 1) {
    reset_ = got < 0 || EndedByReset(ToRaw(socket_));
    return ReadStatus::kClosed;
  }
  byte = static_cast<unsigned char>(c);
  return ReadStatus::kByte;
}

ReadStatus TcpConnection::ReadSome(Bytes& out, std::size_t most, int timeoutMs) {
  if (!open()) return ReadStatus::kClosed;
  const int ready = WaitReadable(socket_, timeoutMs);
  if (ready == 0) return ReadStatus::kTimeout;
  if (ready < 0) {
    reset_ = true;
    return ReadStatus::kClosed;
  }
  char chunk[kMostReceivedAtOnce];
  const int want = static_cast<int>(std::min(most, sizeof chunk));
  const auto got = recv(ToRaw(socket_), chunk, want, 0);
  if (got <= 0) {
    reset_ = got < 0 || EndedByReset(ToRaw(socket_));
    return ReadStatus::kClosed;
  }
  out.append(chunk, static_cast<std::size_t>(got));
  return ReadStatus::kByte;
}

ReadStatus TcpConnection::ReadExactly(std::size_t count, int timeoutMs, Bytes& out) {
  const Deadline deadline(timeoutMs);
  std::size_t wanted = count;
  while (wanted > 0) {
    const std::size_t before = out.size();
    const ReadStatus status = ReadSome(out, wanted, deadline.MillisecondsLeft());
    if (status != ReadStatus::kByte) return status;
    wanted -= out.size() - before;
  }
  return ReadStatus::kByte;
}

bool TcpConnection::Write(std::string_view bytes) {
  std::size_t sent = 0;
  while (open() && sent < bytes.size()) {
    const auto result = ::send(ToRaw(socket_), bytes.data() + sent,
                               static_cast<int>(bytes.size() - sent), kSendFlags);
    if (result <= 0) return false;
    sent += static_cast<std::size_t>(result);
  }
  return sent == bytes.size();
}

bool TcpConnection::SendOnce(std::string_view bytes) {
  const long sent = static_cast<long>(
      ::send(ToRaw(socket_), bytes.data(), static_cast<int>(bytes.size()), kSendFlags));
  return sent == static_cast<long>(bytes.size());
}

long TcpConnection::ReceiveOnce(char* buffer, std::size_t capacity) {
  return static_cast<long>(::recv(ToRaw(socket_), buffer, static_cast<int>(capacity), 0));
}

void TcpConnection::SendWithoutDelay() {
  const int on = 1;
  ::setsockopt(ToRaw(socket_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
               sizeof on);
}

bool TcpConnection::WaitForClose(int timeoutMs, std::string* discarded) {
  // One limit for the whole wait: a peer that keeps sending cannot hold it open.
  const Deadline deadline(timeoutMs);
  Bytes came;
  for (;;) {
    if (deadline.Passed()) return false;
    came.clear();
    switch (ReadSome(came, kMostReceivedAtOnce, deadline.MillisecondsLeft())) {
      case ReadStatus::kByte:
        if (discarded != nullptr) *discarded += came;
        break;
      case ReadStatus::kTimeout:
        return false;
      case ReadStatus::kClosed:
        return true;
    }
  }
}

void TcpConnection::ShutdownWrite() {
#if defined(_WIN32)
  if (open()) shutdown(ToRaw(socket_), SD_SEND);
#else
  if (open()) shutdown(ToRaw(socket_), SHUT_WR);
#endif
}

void TcpConnection::Abort() {
  if (!open()) return;
  linger immediately{};
  immediately.l_onoff = 1;
  immediately.l_linger = 0;
  ::setsockopt(ToRaw(socket_), SOL_SOCKET, SO_LINGER,
               reinterpret_cast<const char*>(&immediately), sizeof immediately);
  Close();
}

Endpoint TcpConnection::PeerEndpoint() const {
  sockaddr_in there{};
  SocketLength length = sizeof there;
  if (!open() || getpeername(ToRaw(socket_), reinterpret_cast<sockaddr*>(&there), &length) != 0)
    return {};
  return EndpointOf(there);
}

bool TcpConnection::PeerIsThisProcess() const {
#if defined(_WIN32)
  return true;
#else
  sockaddr_in here{};
  sockaddr_in there{};
  SocketLength hereLength = sizeof here;
  SocketLength thereLength = sizeof there;
  if (getsockname(ToRaw(socket_), reinterpret_cast<sockaddr*>(&here), &hereLength) != 0 ||
      getpeername(ToRaw(socket_), reinterpret_cast<sockaddr*>(&there), &thereLength) != 0) {
    return false;
  }
  auto same = [](const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_family == b.sin_family && a.sin_port == b.sin_port &&
           a.sin_addr.s_addr == b.sin_addr.s_addr;
  };
  auto ours = [&](int fd) {
    sockaddr_in own{};
    sockaddr_in ownPeer{};
    SocketLength ownLength = sizeof own;
    SocketLength peerLength = sizeof ownPeer;
    return fd != ToRaw(socket_) &&
           getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLength) == 0 &&
           ownLength == sizeof own && same(own, there) &&
           getpeername(fd, reinterpret_cast<sockaddr*>(&ownPeer), &peerLength) == 0 &&
           same(ownPeer, here);
  };
  // The descriptors this process has open: listed in /proc where there is one.
  if (DIR* open = ::opendir("/proc/self/fd")) {
    bool found = false;
    while (const dirent* entry = ::readdir(open)) {
      if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9' &&
          ours(std::atoi(entry->d_name))) {
        found = true;
        break;
      }
    }
    ::closedir(open);
    return found;
  }
  constexpr int kMostDescriptors = 4096;
  for (int fd = 0; fd < kMostDescriptors; ++fd) {
    if (ours(fd)) return true;
  }
  return false;
#endif
}

void TcpConnection::Close() {
  if (socket_ != kInvalidSocket) CloseRaw(std::exchange(socket_, kInvalidSocket));
}

TcpListener::~TcpListener() {
  if (socket_ != kInvalidSocket) CloseRaw(socket_);
}

TcpListener::TcpListener(TcpListener&& other) noexcept
    : socket_(std::exchange(other.socket_, kInvalidSocket)),
      address_(std::move(other.address_)),
      port_(other.port_),
      listening_(std::exchange(other.listening_, false)) {}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    if (socket_ != kInvalidSocket) CloseRaw(socket_);
    socket_ = std::exchange(other.socket_, kInvalidSocket);
    address_ = std::move(other.address_);
    port_ = other.port_;
    listening_ = std::exchange(other.listening_, false);
  }
  return *this;
}

std::optional<TcpListener> TcpListener::Listen(const std::string& address, std::uint16_t port,
                                               std::string& error) {
  auto listener = Bind(address, port, error);
  if (!listener || !listener->StartListening(error)) return std::nullopt;
  return listener;
}

std::optional<TcpListener> TcpListener::Bind(const std::string& address, std::uint16_t port,
                                             std::string& error) {
  return Hold(address, port, false, error);
}

std::optional<TcpListener> TcpListener::Hold(const std::string& address, std::uint16_t port,
                                             bool again, std::string& error) {
  if (!StartNetworking()) {
    error = "the socket library did not start";
    return std::nullopt;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
    error = "not an IPv4 address: " + address;
    return std::nullopt;
  }
  const Raw raw = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  TcpListener listener;
  if (Failed(raw)) {
    error = "no socket";
    return std::nullopt;
  }
  listener.socket_ = static_cast<NativeSocket>(raw);
  listener.address_ = address;
  // A restarted simulator gets its port back at once, and a tap that stopped listening
  // holds its port again beside the connections it still relays. (Windows lets a socket
  // with this option take a port another program listens on: there it is set only for a
  // port held again, whose listener this program has just closed.)
  const int reuse = 1;
#if defined(_WIN32)
  if (again) {
    setsockopt(raw, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
               sizeof reuse);
  }
#else
  (void)again;
  setsockopt(raw, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
#endif
  if (bind(raw, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    error = "cannot listen on " + address + ":" + std::to_string(port);
    return std::nullopt;
  }
  sockaddr_in bound{};
  SocketLength length = sizeof bound;
  getsockname(raw, reinterpret_cast<sockaddr*>(&bound), &length);
  listener.port_ = ntohs(bound.sin_port);
  return listener;
}

bool TcpListener::StartListening(std::string& error) {
  if (listening_) return true;
  if (socket_ == kInvalidSocket) {
    auto held = Hold(address_, port_, true, error);
    if (!held) return false;
    *this = std::move(*held);
  }
  // The system's longest listen queue: a burst of connections waits there to be accepted
  // instead of being turned away or retried (Linux caps SOMAXCONN at net.core.somaxconn;
  // Windows takes it as the provider's maximum).
  if (listen(ToRaw(socket_), SOMAXCONN) != 0) {
    error = "cannot listen on " + address_ + ":" + std::to_string(port_);
    return false;
  }
  listening_ = true;
  return true;
}

bool TcpListener::StopListening(std::string& error) {
  if (!listening_) return true;
  // A listening socket cannot be made to stop on every system: it is closed, and a new
  // one takes the port at once.
  CloseRaw(std::exchange(socket_, kInvalidSocket));
  listening_ = false;
  auto held = Hold(address_, port_, true, error);
  if (!held) return false;
  socket_ = std::exchange(held->socket_, kInvalidSocket);
  return true;
}

TcpConnection TcpListener::Accept() {
  sockaddr_in peer{};
  SocketLength length = sizeof peer;
  const Raw raw = accept(ToRaw(socket_), reinterpret_cast<sockaddr*>(&peer), &length);
  if (Failed(raw)) return {};
  return TcpConnection(static_cast<NativeSocket>(raw), DescribePeer(peer));
}

TcpConnection TcpListener::AcceptWithin(int timeoutMs) {
  if (socket_ == kInvalidSocket || WaitReadable(socket_, timeoutMs) <= 0) return {};
  return Accept();
}

int WaitForReadable(const std::vector<const TcpConnection*>& connections, int timeoutMs) {
#if defined(_WIN32)
  fd_set set;
  FD_ZERO(&set);
  bool any = false;
  for (const auto* connection : connections) {
    if (connection != nullptr && connection->open()) {
      FD_SET(ToRaw(connection->native()), &set);
      any = true;
    }
  }
  if (!any) {
    Sleep(static_cast<DWORD>(timeoutMs));
    return 0;
  }
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  if (select(0, &set, nullptr, nullptr, &limit) <= 0) return 0;
  int ready = 0;
  for (std::size_t i = 0; i < connections.size(); ++i) {
    const auto* connection = connections[i];
    if (connection != nullptr && connection->open() &&
        FD_ISSET(ToRaw(connection->native()), &set)) {
      ready |= 1 << i;
    }
  }
  return ready;
#else
  std::vector<pollfd> entries;
  for (const auto* connection : connections) {
    const bool use = connection != nullptr && connection->open();
    entries.push_back({use ? ToRaw(connection->native()) : -1, POLLIN, 0});
  }
  if (::poll(entries.data(), entries.size(), timeoutMs) <= 0) return 0;
  int ready = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ready |= 1 << i;
  }
  return ready;
#endif
}

bool IsDottedIpv4(const std::string& text) {
  int parts = 0;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t digits = 0;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    if (i == text.size()) return parts == 4;
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
  return false;
}

std::optional<std::uint32_t> Ipv4Value(const std::string& text) {
  in_addr parsed{};
  if (!IsDottedIpv4(text) || inet_pton(AF_INET, text.c_str(), &parsed) != 1)
    return std::nullopt;
  return ntohl(parsed.s_addr);
}

int WaitForListeners(const std::vector<const TcpListener*>& listeners, int timeoutMs) {
  // A listener that does not listen now (a tap whose host is away) is not waited on.
  auto waitedOn = [](const TcpListener* listener) { return listener->listening(); };
#if defined(_WIN32)
  fd_set set;
  FD_ZERO(&set);
  bool any = false;
  for (const auto* listener : listeners) {
    if (!waitedOn(listener)) continue;
    FD_SET(ToRaw(listener->native()), &set);
    any = true;
  }
  if (!any) {
    Sleep(static_cast<DWORD>(timeoutMs));
    return -1;
  }
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  if (select(0, &set, nullptr, nullptr, &limit) <= 0) return -1;
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    if (waitedOn(listeners[i]) && FD_ISSET(ToRaw(listeners[i]->native()), &set))
      return static_cast<int>(i);
  }
#else
  std::vector<pollfd> entries;
  for (const auto* listener : listeners)
    entries.push_back({waitedOn(listener) ? ToRaw(listener->native()) : -1, POLLIN, 0});
  if (::poll(entries.data(), entries.size(), timeoutMs) <= 0) return -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if ((entries[i].revents & POLLIN) != 0) return static_cast<int>(i);
  }
#endif
  return -1;
}

std::uint16_t RefusingLoopbackPort() {
  static const std::uint16_t port = [] {
    if (!StartNetworking()) return std::uint16_t{0};
    const Raw raw = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (Failed(raw)) return std::uint16_t{0};
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, kLoopbackAddress, &local.sin_addr);
    sockaddr_in bound{};
    SocketLength length = sizeof bound;
    if (bind(raw, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(raw, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
      CloseRaw(static_cast<NativeSocket>(raw));
      return std::uint16_t{0};
    }
    return ntohs(bound.sin_port);  // the socket stays open: it holds the port
  }();
  return port;
}

}  // namespace zepra::tools
