// Seam: TCP client sockets of the host link (Windows Sockets 2 and its POSIX mapping).
#pragma once

#include <cstdint>

#include "platform/error_codes.h"

namespace zepra::platform {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;  // INVALID_SOCKET
// What ParseIpv4 gives for a text that is no dotted IPv4 address: 255.255.255.255.
inline constexpr std::uint32_t kNoIpv4Address = 0xFFFFFFFF;  // INADDR_NONE

class SocketApi {
 public:
  virtual ~SocketApi() = default;

  // Starts the socket library (WSAStartup, version 2.0). True when it started.
  virtual bool StartLibrary() = 0;
  // Stops it again (WSACleanup); one stop per successful start.
  virtual void StopLibrary() = 0;

  // A new IPv4 TCP stream socket (WSASocketA with the overlapped attribute), or kNoSocket.
  virtual SocketHandle OpenStream() = 0;
  // Dotted IPv4 text to an address in network byte order (inet_addr); 0xFFFFFFFF when the
  // text is not an address.
  virtual std::uint32_t ParseIpv4(const char* text) = 0;
  // Connects to `address` (network byte order, as ParseIpv4 gives it) and `port` (a plain
  // number: the backend puts it in network byte order with htons), WSAConnect without
  // caller or callee data or quality of service. True when connected.
  virtual bool Connect(SocketHandle socket, std::uint32_t address, std::uint16_t port) = 0;

  // One send call with flags 0: the number of bytes accepted, or -1 on error. Windows: a
  // blocking send takes every byte or fails. POSIX: the backend goes on after a signal or
  // a partial send until every byte is taken, so the result means the same there.
  virtual int Send(SocketHandle socket, const void* data, int count) = 0;
  // One recv call with flags 0 for at most `count` bytes (count > 0): the number of bytes
  // taken (1 to count, whatever is queued), 0 when the peer has closed the connection, -1
  // on error (LastError tells which: an interrupted call or "would block" is worth a
  // retry). It blocks while nothing is queued, so call it after a ready wait.
  virtual int Receive(SocketHandle socket, void* buffer, int count) = 0;
  // One recv call with MSG_PEEK (both systems) for at most `count` bytes: copies what is
  // queued without taking it, so the next Peek or Receive sees the same bytes first.
  // Results and blocking as Receive.
  virtual int Peek(SocketHandle socket, void* buffer, int count) = 0;
  // select on one socket for readability with a time-out of whole seconds (and 0
  // microseconds): > 0 ready, 0 time-out, < 0 error. Readable includes a closed or failed
  // connection, which the next read reports. POSIX: poll, resumed after a signal.
  virtual int WaitReadable(SocketHandle socket, int seconds) = 0;
  // The same wait with a limit in milliseconds: select with the seconds and the rest in
  // microseconds; POSIX: poll. Results as WaitReadable.
  virtual int WaitReadableMs(SocketHandle socket, std::uint32_t milliseconds) = 0;
  // closesocket.
  virtual void Close(SocketHandle socket) = 0;

  // WSAGetLastError, in Windows codes (kWsaInterrupted, kWsaWouldBlock, ...).
  virtual ErrorCode LastError() = 0;
};

}  // namespace zepra::platform
