// Small blocking TCP sockets with bounded waits: the simulators, the taps, the tests' peers
// and the benchmark's host and plain clients all use these.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/bytes.h"

namespace zepra::tools {

using NativeSocket = std::intptr_t;
inline constexpr NativeSocket kInvalidSocket = -1;

// Where every test peer, tap and benchmark host listens.
inline constexpr const char* kLoopbackAddress = "127.0.0.1";

// Starts the socket library once per process (Windows); true when sockets can be used.
bool StartNetworking();

// The most one receive (ReadSome) takes: what a peer has sent so far, in one system call.
inline constexpr std::size_t kMostReceivedAtOnce = 4096;

// The result of reading one byte.
enum class ReadStatus { kByte, kTimeout, kClosed };

// The longest a connection attempt of the tools waits for the host's answer: the library's
// own limit per attempt (Windows gives up after 21 s; Linux alone would go on for 134 s),
// so that a tap in front of a host that does not answer gives up no later than the library.
inline constexpr int kConnectLimitMs = 21000;

// How a connection attempt failed.
enum class ConnectFailure { kNone, kRefused, kNoAnswer, kOther };

// One end of a connection, as a capture names it: an IPv4 address (host order) and a port.
struct Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

class TcpConnection {
 public:
  TcpConnection() = default;
  explicit TcpConnection(NativeSocket socket, std::string peer);
  ~TcpConnection();
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Connects to a dotted IPv4 address (no name is looked up, as the library does not),
  // waiting at most `limitMs` for the host's answer, or until `cancel` is set; a connection
  // that is not open, with `error` set (and `failure`, when given, saying how), when it
  // fails.
  static TcpConnection Connect(const std::string& address, std::uint16_t port,
                               std::string& error, int limitMs = kConnectLimitMs,
                               ConnectFailure* failure = nullptr,
                               const std::atomic<bool>* cancel = nullptr);
  // Connects to 127.0.0.1:port; not open when nothing listens there.
  static TcpConnection ConnectToLoopback(int port);

  bool open() const { return socket_ != kInvalidSocket; }
  const std::string& peer() const { return peer_; }
  // The other end's address and port (zero when the system cannot tell).
  Endpoint PeerEndpoint() const;
  NativeSocket native() const { return socket_; }

  // One byte within `timeoutMs`; kClosed also on any error.
  ReadStatus ReadByte(unsigned char& byte, int timeoutMs);
  // What has arrived, at most `most` bytes, appended to `out` within `timeoutMs`: kByte
  // when some came, kClosed at the end of the stream or on an error (see wasReset).
  ReadStatus ReadSome(Bytes& out, std::size_t most, int timeoutMs);
  // Whether the last kClosed of a read was an error (the peer reset the connection, or it
  // broke) rather than the peer's orderly end of its sending.
  bool wasReset() const { return reset_; }
  // Exactly `count` bytes appended to `out` within `timeoutMs` in all: kByte when they all
  // came, kTimeout or kClosed (with the bytes that did come in `out`) when not.
  ReadStatus ReadExactly(std::size_t count, int timeoutMs, Bytes& out);
  // All of `bytes`; false when the peer has gone.
  bool Write(std::string_view bytes);
  // One send call, one receive call, with no wait before them: the plain client's own
  // system calls. SendOnce is true when the call took every byte; ReceiveOnce gives the
  // byte count, 0 when the peer has closed, -1 on an error.
  bool SendOnce(std::string_view bytes);
  long ReceiveOnce(char* buffer, std::size_t capacity);
  // Small messages go out at once instead of waiting to fill a segment.
  void SendWithoutDelay();
  // Waits up to `timeoutMs` in all for the peer to close, discarding what it still sends;
  // true when it closed. `discarded` receives those bytes.
  bool WaitForClose(int timeoutMs, std::string* discarded = nullptr);
  // Ends the sending direction: the peer reads the end of the stream, and may still send.
  void ShutdownWrite();
  // Ends the connection with a reset (SO_LINGER on with 0 seconds, then close): what the
  // peer has not yet received is dropped, and the peer's next read fails.
  void Abort();
  // Whether the connection's other end is a socket of this very process (POSIX: one of its
  // descriptors has the peer's address as its own and this end's as its peer's). Windows
  // gives no owner of a loopback connection that Wine reports alike: true there.
  bool PeerIsThisProcess() const;
  void Close();

 private:
  NativeSocket socket_ = kInvalidSocket;
  std::string peer_;
  bool reset_ = false;
};

class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on address:port (port 0: the system picks one); nullopt with `error` set.
  static std::optional<TcpListener> Listen(const std::string& address, std::uint16_t port,
                                           std::string& error);
  // Holds address:port without listening yet: a connection to it is refused, as to a port
  // where nothing listens, until StartListening.
  static std::optional<TcpListener> Bind(const std::string& address, std::uint16_t port,
                                         std::string& error);
  // Listens on 127.0.0.1 on a port the system picks.
  static std::optional<TcpListener> OnLoopback(std::string& error) {
    return Listen(kLoopbackAddress, 0, error);
  }

  std::uint16_t port() const { return port_; }
  NativeSocket native() const { return socket_; }
  bool listening() const { return listening_; }
  // Begins listening (with the system's longest queue); false with `error` set.
  bool StartListening(std::string& error);
  // Stops listening and holds the port again, refusing: the connections still waiting to
  // be accepted are reset. False with `error` set when the port could not be held again
  // (the listener is then closed; StartListening tries to take the port again).
  bool StopListening(std::string& error);
  // Accepts one waiting connection (call after WaitForListeners reported this listener).
  TcpConnection Accept();
  // A connection that comes within `timeoutMs`; not open when none came.
  TcpConnection AcceptWithin(int timeoutMs);

 private:
  // Bind; `again` for the port of a listener of this program's that was just closed.
  static std::optional<TcpListener> Hold(const std::string& address, std::uint16_t port,
                                         bool again, std::string& error);

  NativeSocket socket_ = kInvalidSocket;
  std::string address_;
  std::uint16_t port_ = 0;
  bool listening_ = false;
};

// Waits up to `timeoutMs` until one of `connections` (null entries are skipped) has bytes
// or its end to read: bit i of the result is set for connection i; 0 on a time-out.
int WaitForReadable(const std::vector<const TcpConnection*>& connections, int timeoutMs);

// Whether `text` is a dotted IPv4 address ("10.0.0.5"), the only form the library takes.
bool IsDottedIpv4(const std::string& text);
// The address of a dotted IPv4 text, in host order; nullopt when it is not one.
std::optional<std::uint32_t> Ipv4Value(const std::string& text);

// Waits up to `timeoutMs` for a connection on any listener that listens: the index of one
// that has a connection waiting, or -1.
int WaitForListeners(const std::vector<const TcpListener*>& listeners, int timeoutMs);

// A port on 127.0.0.1 that refuses every connection for as long as the process runs: a
// socket bound to it that never listens (0 when none could be bound). A port taken from
// the system and given back could be taken again meanwhile, or be given to the client
// socket itself as its source port, which then connects to itself; a bound one cannot.
// The socket is held until the process ends, one descriptor from the first call on.
std::uint16_t RefusingLoopbackPort();

}  // namespace zepra::tools
