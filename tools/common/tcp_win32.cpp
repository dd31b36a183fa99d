// The tools' TCP on Windows Sockets: select, ioctlsocket, WSAStartup.
#include "tools/common/tcp_system.h"

namespace zepra::tools {
namespace socket_calls {

void CloseRaw(NativeSocket socket) { closesocket(static_cast<Raw>(socket)); }
bool Failed(Raw raw) { return raw == INVALID_SOCKET; }
int LastSocketError() { return WSAGetLastError(); }

void SetBlocking(Raw raw, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  ioctlsocket(raw, FIONBIO, &nonBlocking);
}

int WaitReadable(NativeSocket socket, int timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(ToRaw(socket), &set);
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &limit);
}

int WaitConnected(Raw raw, int waitMs) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(raw, &writable);
  FD_SET(raw, &failed);
  timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
  return select(0, nullptr, &writable, &failed, &limit);
}

bool ConnectBegun(int code) { return code == WSAEWOULDBLOCK; }

// Windows reports a reset as an error of the read, but Wine as the end of the stream. A
// send of no bytes tells them apart: it succeeds after the peer's orderly end, and fails
// once the connection is gone.
bool EndedByReset(Raw raw) {
  char none = 0;
  return ::send(raw, &none, 0, 0) == SOCKET_ERROR;
}

void ShutdownSending(Raw raw) { shutdown(raw, SD_SEND); }

// Windows lets a socket with SO_REUSEADDR take a port another program listens on: it is set
// only for a port held again, whose listener this program has just closed.
void AllowPortReuse(Raw raw, bool again) {
  if (!again) return;
  const int reuse = 1;
  setsockopt(raw, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
             sizeof reuse);
}

}  // namespace socket_calls

using namespace socket_calls;

bool StartNetworking() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// Windows has no list of a process's sockets to look in: every peer counts as this one.
bool TcpConnection::PeerIsThisProcess() const { return true; }

int WaitForReadable(const std::vector<const TcpConnection*>& connections, int timeoutMs) {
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
}

int WaitForListeners(const std::vector<const TcpListener*>& listeners, int timeoutMs) {
  // A listener that does not listen now (a tap whose host is away) is not waited on.
  auto waitedOn = [](const TcpListener* listener) { return listener->listening(); };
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
  return -1;
}

}  // namespace zepra::tools
