// Seam: TCP client sockets of the host link (Windows Sockets 2 and its POSIX mapping).
#pragma once

#include <cstdint>

#include "platform/error_codes.h"

namespace zepra::platform {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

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

  // One send call with flags 0: the number of bytes accepted, or -1 on error.
  virtual int Send(SocketHandle socket, const void* data, int count) = 0;
  // One recv call for one byte with flags 0: 1 with *byte set, 0 when the peer has closed
  // the connection, -1 on error (LastError tells which).
  virtual int ReceiveByte(SocketHandle socket, unsigned char* byte) = 0;
  // select on one socket for readability with a time-out of whole seconds (and 0
  // microseconds): > 0 ready, 0 time-out, < 0 error.
  virtual int WaitReadable(SocketHandle socket, int seconds) = 0;
  // closesocket.
  virtual void Close(SocketHandle socket) = 0;

  // WSAGetLastError, in Windows codes (kWsaInterrupted, kWsaWouldBlock, ...).
  virtual ErrorCode LastError() = 0;
};

}  // namespace zepra::platform
