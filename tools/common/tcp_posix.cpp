// The tools' TCP on BSD sockets: poll, fcntl, and /proc for a connection's own process.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tools/common/tcp_system.h"

namespace zepra::tools {
namespace socket_calls {

void CloseRaw(NativeSocket socket) { ::close(static_cast<Raw>(socket)); }
bool Failed(Raw raw) { return raw < 0; }
int LastSocketError() { return errno; }

void SetBlocking(Raw raw, bool blocking) {
  const int flags = fcntl(raw, F_GETFL, 0);
  fcntl(raw, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

int WaitReadable(NativeSocket socket, int timeoutMs) {
  pollfd entry{ToRaw(socket), POLLIN, 0};
  return ::poll(&entry, 1, timeoutMs);
}

int WaitConnected(Raw raw, int waitMs) {
  pollfd entry{raw, POLLOUT, 0};
  const int ready = ::poll(&entry, 1, waitMs);
  return ready < 0 && errno == EINTR ? 0 : ready;
}

bool ConnectBegun(int code) { return code == EINPROGRESS; }

// The system reports a reset as an error of the read.
bool EndedByReset(Raw) { return false; }

void ShutdownSending(Raw raw) { shutdown(raw, SHUT_WR); }

void AllowPortReuse(Raw raw, bool) {
  const int reuse = 1;
  setsockopt(raw, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
}

}  // namespace socket_calls

using namespace socket_calls;

bool StartNetworking() { return true; }

bool TcpConnection::PeerIsThisProcess() const {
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
}

int WaitForReadable(const std::vector<const TcpConnection*>& connections, int timeoutMs) {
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
}

int WaitForListeners(const std::vector<const TcpListener*>& listeners, int timeoutMs) {
  // A listener that does not listen now (a tap whose host is away) is not waited on.
  auto waitedOn = [](const TcpListener* listener) { return listener->listening(); };
  std::vector<pollfd> entries;
  for (const auto* listener : listeners)
    entries.push_back({waitedOn(listener) ? ToRaw(listener->native()) : -1, POLLIN, 0});
  if (::poll(entries.data(), entries.size(), timeoutMs) <= 0) return -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if ((entries[i].revents & POLLIN) != 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace zepra::tools
