// The scripted loopback peer, on plain BSD sockets or Windows Sockets.
// winsock2.h must come before windows.h, which gtest brings in.
// clang-format off
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
// clang-format on

#include "tests/support/loopback_peer.h"

#include <algorithm>
#include <chrono>

namespace zepra::testing {
namespace {

#if defined(_WIN32)
using Fd = SOCKET;
constexpr Fd kNoFd = INVALID_SOCKET;
void CloseFd(Fd fd) { ::closesocket(fd); }
constexpr int kSendFlags = 0;
#else
using Fd = int;
constexpr Fd kNoFd = -1;
void CloseFd(Fd fd) { ::close(fd); }
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

constexpr int kSliceMs = 50;  // waits are cut into slices so a stopping peer ends soon

Fd AsFd(std::intptr_t value) { return static_cast<Fd>(value); }

// True when `fd` is readable within `milliseconds` (one slice of a longer wait).
bool Readable(Fd fd, int milliseconds) {
#if defined(_WIN32)
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
  return ::select(0, &readable, nullptr, nullptr, &limit) > 0;
#else
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, milliseconds) > 0;
#endif
}

// The peer's own start of Windows Sockets, once for the process (nothing to do on POSIX).
void StartSocketsOnce() {
#if defined(_WIN32)
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
#endif
}

Fd ListenOnLoopback(int& port, bool listen) {
  const Fd fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd == kNoFd) return kNoFd;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listen && ::listen(fd, 1) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    CloseFd(fd);
    return kNoFd;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

LoopbackPeer::LoopbackPeer(std::vector<PeerStep> script) : script_(std::move(script)) {
  StartSocketsOnce();
  const Fd listener = ListenOnLoopback(port_, true);
  if (listener == kNoFd) {
    failure_ = "cannot listen on 127.0.0.1";
    return;
  }
  listener_ = static_cast<std::intptr_t>(listener);
  thread_ = std::thread([this] { Run(); });
}

LoopbackPeer::~LoopbackPeer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

int LoopbackPeer::UnusedPort() {
  StartSocketsOnce();
  int port = 0;
  const Fd fd = ListenOnLoopback(port, false);
  if (fd != kNoFd) CloseFd(fd);
  return port;
}

::testing::AssertionResult LoopbackPeer::Finish() {
  if (thread_.joinable()) thread_.join();
  if (failure_.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "loopback peer: " << failure_;
}

void LoopbackPeer::Run() {
  const Fd listener = AsFd(listener_);
  for (int waited = 0; !Readable(listener, kSliceMs); waited += kSliceMs) {
    if (stopping_ || waited >= kStepLimitMs) {
      failure_ = "no connection came";
      CloseFd(listener);
      return;
    }
  }
  const Fd connection = ::accept(listener, nullptr, nullptr);
  CloseFd(listener);
  if (connection == kNoFd) {
    failure_ = "accept failed";
    return;
  }
  connection_ = static_cast<std::intptr_t>(connection);
  for (std::size_t i = 0; i < script_.size(); ++i) {
    if (!Step(script_[i])) {
      failure_ = "step " + std::to_string(i + 1) + ": " + failure_;
      break;
    }
  }
  if (connection_ != -1) CloseFd(AsFd(connection_));
  connection_ = -1;
}

bool LoopbackPeer::Step(const PeerStep& step) {
  const Fd connection = AsFd(connection_);
  // One byte within the rest of the step's time; 1 read, 0 closed, -1 no byte in time.
  const auto start = std::chrono::steady_clock::now();
  auto readByte = [&](char& byte) {
    while (!Readable(connection, kSliceMs)) {
      const auto spent = std::chrono::steady_clock::now() - start;
      if (stopping_ || spent >= std::chrono::milliseconds(kStepLimitMs)) return -1;
    }
    const int result = static_cast<int>(::recv(connection, &byte, 1, 0));
    return result > 0 ? 1 : 0;
  };
  if (connection_ == -1 && step.kind != PeerStep::kPause) {
    failure_ = "the connection is already closed";
    return false;
  }
  switch (step.kind) {
    case PeerStep::kExpect: {
      std::string bytes;
      char byte = 0;
      while (static_cast<int>(bytes.size()) < step.count) {
        const int result = readByte(byte);
        if (result != 1) {
          received.push_back(bytes);
          failure_ = "expected " + std::to_string(step.count) + " bytes, got " +
                     std::to_string(bytes.size()) +
                     (result == 0 ? " before a close" : " in time");
          return false;
        }
        bytes += byte;
      }
      received.push_back(bytes);
      return true;
    }
    case PeerStep::kSend: {
      std::size_t done = 0;
      while (done < step.bytes.size()) {
        const auto sent = ::send(connection, step.bytes.data() + done,
                                 static_cast<int>(step.bytes.size() - done), kSendFlags);
        if (sent <= 0) {
          failure_ = "send failed";
          return false;
        }
        done += static_cast<std::size_t>(sent);
      }
      return true;
    }
    case PeerStep::kPause:
      for (int waited = 0; waited < step.count && !stopping_; waited += kSliceMs) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min(kSliceMs, step.count - waited)));
      }
      return true;
    case PeerStep::kClose:
      CloseFd(connection);
      connection_ = -1;
      return true;
    case PeerStep::kExpectClosed: {
      char byte = 0;
      const int result = readByte(byte);
      if (result == 0) return true;
      failure_ =
          result == 1 ? "a byte came instead of the close" : "the other side did not close";
      return false;
    }
  }
  return false;
}

}  // namespace zepra::testing
