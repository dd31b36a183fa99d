// Plain blocking loopback sockets for the benchmark's host and its reference clients, on
// BSD sockets or Windows Sockets: each call is the one system call a plain client makes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zepra::bench {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;
inline constexpr const char* kLoopbackAddress = "127.0.0.1";

// Starts Windows Sockets once for the process, as any Windows client does (POSIX: nothing).
bool StartSockets();

// A listener on 127.0.0.1 with a port the system picks; kNoSocket when none.
Socket ListenOnLoopback(int& port);
// A connection waiting on `listener` within `timeoutMs`, or kNoSocket.
Socket AcceptWithin(Socket listener, int timeoutMs);
// A connection to 127.0.0.1:port, or kNoSocket.
Socket ConnectToLoopback(int port);

// One send call; true when it took every byte (loopback sends of a few KB always do).
bool SendOnce(Socket socket, const void* bytes, std::size_t count);
// One recv call: the byte count, 0 when the peer closed, -1 on an error.
long ReceiveOnce(Socket socket, void* buffer, std::size_t capacity);
// Receives until exactly `count` bytes have come; false when the peer closed first.
bool ReceiveExactly(Socket socket, void* buffer, std::size_t count);
// Whether `socket` becomes readable (data or a close) within `timeoutMs`.
bool ReadableWithin(Socket socket, int timeoutMs);
// Sends without delaying small segments (the host's side only).
void SendWithoutDelay(Socket socket);
void CloseSocket(Socket socket);

}  // namespace zepra::bench
