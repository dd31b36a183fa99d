// TCP for the tools over BSD sockets or Windows Sockets: what both share. The calls that
// differ (tcp_system.h) are in tcp_posix.cpp and tcp_win32.cpp.
#include "tools/common/tcp.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "tools/common/deadline.h"
#include "tools/common/tcp_system.h"

namespace zepra::tools {
namespace {

using namespace socket_calls;

constexpr int kCancelPollMs = 100;

// Connects `raw` to `remote`, waiting at most `limitMs` for the answer: 0 when connected,
// else the system's error code (kNoAnswerCode when the limit passed). The socket is left
// blocking, as the tools use it.
int ConnectWithin(Raw raw, const sockaddr_in& remote, int limitMs,
                  const std::atomic<bool>* cancel) {
  SetBlocking(raw, false);
  int code = 0;
  if (connect(raw, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    code = LastSocketError();
    if (ConnectBegun(code)) {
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

Endpoint EndpointOf(const sockaddr_in& address) {
  return Endpoint{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

std::string DescribePeer(const sockaddr_in& address) {
  // The "?" stands in the text if the conversion fails.
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

}  // namespace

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

// The error text is dropped; the caller learns of a failure from open().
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

// Repeats ReadSome under one deadline until nothing is wanted: 1024 bytes that arrive as 600 and
// 424 take two passes, the second asking for 424. A count of 0 gives kByte without touching the
// socket.
ReadStatus TcpConnection::ReadExactly(std::size_t count, int timeoutMs, Bytes& out) {
  const Deadline deadline(timeoutMs);
  std::size_t wanted = count;
  while (wanted > 0) {
    const std::size_t before = out.size();
    const ReadStatus status = ReadSome(out, wanted, deadline.MillisecondsLeft());
    if (status != ReadStatus::kByte) return status;
    // `out` may have held bytes before the call, so progress is measured by its growth and not by
    // its size.
    wanted -= out.size() - before;
  }
  return ReadStatus::kByte;
}

// send may take only part of the bytes, so the loop goes on from `sent`. On a connection that is
// not open nothing is sent, and the result is true only for empty `bytes`.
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
  // A partial send counts as a failure here, and the rest is not sent; Write is the call that
  // continues.
  return sent == static_cast<long>(bytes.size());
}

long TcpConnection::ReceiveOnce(char* buffer, std::size_t capacity) {
  return static_cast<long>(::recv(ToRaw(socket_), buffer, static_cast<int>(capacity), 0));
}

// Turns off Nagle's algorithm, which holds a small segment back while earlier data is
// unacknowledged. The result is ignored, so a failure costs only delay.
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
  if (open()) ShutdownSending(ToRaw(socket_));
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

void TcpConnection::Close() {
  // The member is cleared as the socket is handed over, so a second Close, or the destructor after
  // it, does nothing.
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
  // holds its port again beside the connections it still relays.
  AllowPortReuse(raw, again);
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

// Blocks when no connection is waiting. A failed accept gives a connection that is not open.
TcpConnection TcpListener::Accept() {
  sockaddr_in peer{};
  SocketLength length = sizeof peer;
  const Raw raw = accept(ToRaw(socket_), reinterpret_cast<sockaddr*>(&peer), &length);
  if (Failed(raw)) return {};
  return TcpConnection(static_cast<NativeSocket>(raw), DescribePeer(peer));
}

TcpConnection TcpListener::AcceptWithin(int timeoutMs) {
  // A listening socket becomes readable when a connection waits, so Accept then has one to take. A
  // time-out and an error look the same to the caller.
  if (socket_ == kInvalidSocket || WaitReadable(socket_, timeoutMs) <= 0) return {};
  return Accept();
}

bool IsDottedIpv4(const std::string& text) {
  int parts = 0;
  std::size_t i = 0;
  // The end itself is included, so empty text or a trailing dot as in "10.0.0." gets one more
  // pass, finds no digit and fails.
  while (i <= text.size()) {
    std::size_t digits = 0;
    int value = 0;
    // Stops after four digits, which keeps `value` at 9999 or below; the test after the loop then
    // refuses more than three.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    if (i == text.size()) return parts == 4;
    // Text after the fourth number fails here, as in "1.2.3.4.5".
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

std::uint16_t RefusingLoopbackPort() {
  // Runs once, so every caller shares one port; a failure is kept too, as 0.
  static const std::uint16_t port = [] {
    if (!StartNetworking()) return std::uint16_t{0};
    const Raw raw = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (Failed(raw)) return std::uint16_t{0};
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, kLoopbackAddress, &local.sin_addr);
    // The port in `local` is left at 0, so bind lets the system choose and getsockname tells which
    // one it took.
    sockaddr_in bound{};
    SocketLength length = sizeof bound;
    if (bind(raw, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(raw, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
      // No object owns this socket, so the failure path must close it by hand.
      CloseRaw(static_cast<NativeSocket>(raw));
      return std::uint16_t{0};
    }
    return ntohs(bound.sin_port);  // the socket stays open: it holds the port
  }();
  return port;
}

}  // namespace zepra::tools
