// The socket calls of the tools' TCP (tcp.cpp) that differ between BSD sockets and Windows
// Sockets. Carried out in tcp_posix.cpp and tcp_win32.cpp; this header picks the system's
// socket headers, so that tcp.cpp reads the same on both.
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include "tools/common/tcp.h"

namespace zepra::tools::socket_calls {

#if defined(_WIN32)
using Raw = SOCKET;
using SocketLength = int;
inline constexpr int kSendFlags = 0;
inline constexpr int kRefusedCode = WSAECONNREFUSED;
inline constexpr int kNoAnswerCode = WSAETIMEDOUT;
#else
using Raw = int;
using SocketLength = socklen_t;
inline constexpr int kSendFlags =
    MSG_NOSIGNAL;  // a peer that has gone is an error, not SIGPIPE
inline constexpr int kRefusedCode = ECONNREFUSED;
inline constexpr int kNoAnswerCode = ETIMEDOUT;
#endif

inline Raw ToRaw(NativeSocket socket) { return static_cast<Raw>(socket); }

void CloseRaw(NativeSocket socket);
bool Failed(Raw raw);
int LastSocketError();
void SetBlocking(Raw raw, bool blocking);

// Readability of one socket within timeoutMs: > 0 ready, 0 time-out, < 0 error.
int WaitReadable(NativeSocket socket, int timeoutMs);

// Whether a connection begun without waiting has an outcome within `waitMs`: > 0 it has
// (ask SO_ERROR which), 0 none yet, < 0 the wait failed.
int WaitConnected(Raw raw, int waitMs);

// Whether a non-blocking connect's error `code` means "begun, not yet done".
bool ConnectBegun(int code);

// Whether a connection whose read gave its end was in fact reset.
bool EndedByReset(Raw raw);

// Ends the sending half of the connection.
void ShutdownSending(Raw raw);

// SO_REUSEADDR for a listener's port (`again`: a port this program held and just closed).
void AllowPortReuse(Raw raw, bool again);

}  // namespace zepra::tools::socket_calls
