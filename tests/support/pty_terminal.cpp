// A terminal on a pseudo-terminal pair in raw mode.
#include "tests/support/pty_terminal.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace zepra::testing {
namespace {

std::string VariableOf(int port) { return "ZEPRA_COM" + std::to_string(port); }

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtyTerminal::PtyTerminal(int port) : port_(port) {
  char name[128] = {};
  termios raw{};
  cfmakeraw(&raw);
  if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  devicePath_ = name;
  ::setenv(VariableOf(port_).c_str(), name, 1);
}

PtyTerminal::~PtyTerminal() {
  ::unsetenv(VariableOf(port_).c_str());
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

bool PtyTerminal::Send(const std::vector<unsigned char>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = ::write(master_, bytes.data() + sent, bytes.size() - sent);
    if (put <= 0) return false;
    sent += static_cast<std::size_t>(put);
  }
  return true;
}

std::vector<unsigned char> PtyTerminal::Receive(std::size_t count, int timeoutMs) {
  std::vector<unsigned char> bytes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (bytes.size() < count) {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, MillisecondsLeft(deadline)) <= 0) break;
    unsigned char chunk[256];
    const std::size_t want = std::min(sizeof chunk, count - bytes.size());
    const ssize_t got = ::read(master_, chunk, want);
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

std::vector<unsigned char> PtyTerminal::ReceiveAll(int quietMs) {
  std::vector<unsigned char> bytes;
  for (;;) {
    const auto more = Receive(4096, quietMs);
    if (more.empty()) return bytes;
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
}

void PtyTerminal::HangUp() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool PtyTerminal::WaitDelivered(std::size_t count, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int queued = 0;
    if (::ioctl(slave_, FIONREAD, &queued) != 0) return false;
    if (static_cast<std::size_t>(queued) >= count) return true;
    if (MillisecondsLeft(deadline) == 0) return false;
    ::usleep(1000);
  }
}

std::unique_ptr<TerminalPeer> OpenTerminalPeer(int libraryPort, std::string* problem) {
  auto peer = std::make_unique<PtyTerminal>(libraryPort);
  if (!peer->ok()) {
    *problem = "openpty failed";
    return nullptr;
  }
  return peer;
}

}  // namespace zepra::testing
