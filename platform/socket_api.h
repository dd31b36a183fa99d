// Seam: TCP client sockets of the host link (Windows Sockets 2; POSIX: BSD sockets).
//
// Each call is one Windows Sockets call, with its results. A call that fails leaves its
// code for LastError in Windows Sockets codes (platform/error_codes.h); the POSIX backend
// maps errno onto them (posix/error_map_posix.h).
#pragma once

#include <cstdint>

#include "platform/error_codes.h"

namespace zepra::platform {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;  // INVALID_SOCKET
// What ParseIpv4 gives for a text that is no dotted IPv4 address: 255.255.255.255.
inline constexpr std::uint32_t kNoIpv4Address = 0xFFFFFFFF;  // INADDR_NONE
// How long Windows tries to connect before it gives up: the SYN and two retransmissions
// (3 s and 6 s after it), then 12 s more for an answer.
inline constexpr std::uint32_t kConnectLimitMs = 21000;

class SocketApi {
 public:
  virtual ~SocketApi() = default;

  // Starts the socket library: true when it started. Windows: WSAStartup for version 2.0
  // (a refusal's code is kept for LastError). POSIX: there is no socket library to start:
  // nothing is done, and the result is true.
  virtual bool StartLibrary() = 0;
  // Stops it again, once per successful start. Windows: WSACleanup. POSIX: nothing to do.
  virtual void StopLibrary() = 0;

  // A new IPv4 TCP stream socket, or kNoSocket. Windows: WSASocketA with the overlapped
  // attribute. POSIX: socket, closed on exec.
  virtual SocketHandle OpenStream() = 0;
  // Dotted IPv4 text to an address in network byte order (inet_addr on both systems);
  // kNoIpv4Address when the text, or a null pointer, is no address.
  virtual std::uint32_t ParseIpv4(const char* text) = 0;
  // Connects to `address` (network byte order, as ParseIpv4 gives it) and `port` (a plain
  // number: the backend puts it in network byte order with htons). True when connected. It
  // blocks until then, within the system's own connection time-out; a failed attempt leaves
  // the socket free for another. Windows: WSAConnect without caller or callee data or
  // quality of service, which gives up after about 21 s. POSIX: a non-blocking connect and
  // a wait of at most kConnectLimitMs, the Windows limit (Linux alone would go on for about
  // 134 s); a host that has not answered by then fails with WSAETIMEDOUT, as on Windows.
  virtual bool Connect(SocketHandle socket, std::uint32_t address, std::uint16_t port) = 0;

  // One send call with flags 0: the number of bytes accepted, or -1 on error. Windows: a
  // blocking send takes every byte or fails. POSIX: the backend goes on after a signal or
  // a partial send until every byte is taken, so the result means the same there; a peer
  // that has gone away gives -1, never SIGPIPE.
  virtual int Send(SocketHandle socket, const void* data, int count) = 0;
  // How long a Receive on the socket waits for its first byte, in milliseconds (1 or more;
  // the socket starts with no limit): setsockopt SO_RCVTIMEO on both systems. True when set.
  // Windows: its time-out, which needs the overlapped attribute that OpenStream gives.
  virtual bool SetReceiveLimit(SocketHandle socket, std::uint32_t milliseconds) = 0;
  // One recv call with flags 0 for at most `count` bytes (count > 0): the number of bytes
  // taken (1 to count, whatever is queued), 0 when the peer has closed the connection, -1
  // on error (LastError tells which: an interrupted call or "would block" is worth a
  // retry). While nothing is queued it blocks, up to the socket's receive limit, after
  // which it fails with WSAETIMEDOUT; the socket is then left for its close only (Windows
  // leaves its state undefined). POSIX: the system's EAGAIN once the limit has run out is
  // that WSAETIMEDOUT; before it, it is "would block".
  virtual int Receive(SocketHandle socket, void* buffer, int count) = 0;
  // Waits until the socket is readable, at most `milliseconds`: > 0 ready, 0 time-out,
  // < 0 error. Readable includes a closed or failed connection, which the next read
  // reports. Windows: select with the seconds and the rest in microseconds. POSIX: poll,
  // which has no limit on the descriptor's number, resumed after a signal for the time
  // left.
  virtual int WaitReadableMs(SocketHandle socket, std::uint32_t milliseconds) = 0;
  // Sets what the socket's Close does with bytes the system still holds for the peer
  // (setsockopt SO_LINGER on both systems). On with 0 seconds: Close resets the connection
  // at once and drops them. True when set.
  virtual bool SetLinger(SocketHandle socket, bool on, std::uint16_t seconds) = 0;
  // Closes the socket: closesocket; POSIX: close.
  virtual void Close(SocketHandle socket) = 0;

  // The calling thread's code of its last failed socket call (WSAGetLastError).
  virtual ErrorCode LastError() = 0;
};

}  // namespace zepra::platform
