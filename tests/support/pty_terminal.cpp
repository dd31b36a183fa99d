// A terminal on a pseudo-terminal pair in raw mode, on the tools' terminal line.
#include "tests/support/pty_terminal.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tools/common/deadline.h"

namespace zepra::testing {
namespace {

// Gives a test the terminal end of a pseudo-terminal and forwards its reads and writes to
// tools::TerminalLine, converting the byte containers on the way. The constructor publishes the
// slave's path in the environment, as ZEPRA_COM3 for port 3, so the object must exist before the
// library opens that port. The other methods use line_ unchecked and need ok() to be true, which
// OpenTerminalPeer makes sure of.
std::string VariableOf(int port) { return "ZEPRA_COM" + std::to_string(port); }

std::vector<unsigned char> AsVector(const tools::Bytes& bytes) {
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::optional<tools::TerminalLine> NewPseudoTerminal() {
  std::string error;
  return tools::TerminalLine::OpenPseudoTerminal(error);
}

}  // namespace

PtyTerminal::PtyTerminal(int port) : port_(port), line_(NewPseudoTerminal()) {
  if (ok()) ::setenv(VariableOf(port_).c_str(), line_->devicePath().c_str(), 1);
}

// The variable is removed, not set back to an earlier value, so terminals on the same port must
// not overlap.
PtyTerminal::~PtyTerminal() { ::unsetenv(VariableOf(port_).c_str()); }

bool PtyTerminal::Send(const std::vector<unsigned char>& bytes) {
  return line_->Write(tools::Bytes(bytes.begin(), bytes.end()));
}

std::vector<unsigned char> PtyTerminal::Receive(std::size_t count, int timeoutMs) {
  return AsVector(line_->ReadUpTo(count, timeoutMs));
}

std::vector<unsigned char> PtyTerminal::ReceiveAll(int quietMs) {
  return AsVector(line_->ReadUntilQuiet(quietMs));
}

void PtyTerminal::HangUp() { line_->HangUp(); }

bool PtyTerminal::WaitDelivered(std::size_t count, int timeoutMs) {
  const tools::Deadline deadline(timeoutMs);
  for (;;) {
    const auto queued = line_->QueuedAtSlave();
    if (!queued) return false;
    // The queue is looked at before the deadline, so a timeout of 0 still gets one look.
    if (*queued >= count) return true;
    if (deadline.Passed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::unique_ptr<TerminalPeer> OpenTerminalPeer(int libraryPort, std::string* problem) {
  auto peer = std::make_unique<PtyTerminal>(libraryPort);
  if (!peer->ok()) {
    *problem = "no pseudo-terminal could be made";
    return nullptr;
  }
  return peer;
}

}  // namespace zepra::testing
