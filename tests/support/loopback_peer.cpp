// The scripted loopback peer, on the tools' loopback sockets.
#include "tests/support/loopback_peer.h"

#include <algorithm>
#include <chrono>

namespace zepra::testing {
namespace {

// Plays one script of steps against one TCP client from a background thread. The constructor opens
// the listener and reads the port before it starts Run, which accepts a connection, drops the
// listener and hands the steps to Step until one fails. The thread writes failure_ and received,
// so a test may read them after Finish has joined it. Finish lets the script run out, while the
// destructor sets stopping_ first and so cuts the waits short.
constexpr int kSliceMs = 50;  // waits are cut into slices so a stopping peer ends soon

}  // namespace

LoopbackPeer::LoopbackPeer(std::vector<PeerStep> script) : script_(std::move(script)) {
  std::string error;
  listener_ = tools::TcpListener::OnLoopback(error);
  if (!listener_) {
    // With no listener no thread starts and port() stays 0; Finish then reports this text.
    failure_ = "cannot listen on 127.0.0.1";
    return;
  }
  port_ = listener_->port();
  thread_ = std::thread([this] { Run(); });
}

LoopbackPeer::~LoopbackPeer() {
  stopping_ = true;
  // A thread still joinable when its std::thread is destroyed would end the process.
  if (thread_.joinable()) thread_.join();
}

int LoopbackPeer::RefusingPort() { return tools::RefusingLoopbackPort(); }

::testing::AssertionResult LoopbackPeer::Finish() {
  if (thread_.joinable()) thread_.join();
  if (failure_.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "loopback peer: " << failure_;
}

bool LoopbackPeer::GoesOn(const tools::Deadline& step) const {
  return !stopping_ && !step.Passed();
}

void LoopbackPeer::Run() {
  const tools::Deadline waitForConnection(kStepLimitMs);
  while (!connection_.open() && GoesOn(waitForConnection)) {
    connection_ = listener_->AcceptWithin(kSliceMs);
  }
  // One connection is the whole job, so the port stops listening before the script begins.
  listener_.reset();
  if (!connection_.open()) {
    failure_ = "no connection came";
    return;
  }
  for (std::size_t i = 0; i < script_.size(); ++i) {
    if (!Step(script_[i])) {
      failure_ = "step " + std::to_string(i + 1) + ": " + failure_;
      break;
    }
  }
  connection_.Close();
}

bool LoopbackPeer::Step(const PeerStep& step) {
  if (!connection_.open() && step.kind != PeerStep::kPause) {
    failure_ = "the connection is already closed";
    return false;
  }
  switch (step.kind) {
    case PeerStep::kExpect:
      return Expect(step.count);
    case PeerStep::kSend:
      return Send(step.bytes);
    case PeerStep::kPause:
      Pause(step.count);
      return true;
    case PeerStep::kClose:
      connection_.Close();
      return true;
    case PeerStep::kExpectClosed:
      return ExpectClosed();
  }
  return false;
}

bool LoopbackPeer::Expect(int count) {
  const tools::Deadline step(kStepLimitMs);
  std::string bytes;
  tools::ReadStatus status = tools::ReadStatus::kTimeout;
  while (static_cast<int>(bytes.size()) < count && GoesOn(step)) {
    // Asks for what is still missing: with 1000 of 1024 bytes in hand, the next slice wants 24.
    // The smaller of slice and time left keeps the last read inside the step's limit.
    status = connection_.ReadExactly(static_cast<std::size_t>(count) - bytes.size(),
                                     std::min(kSliceMs, step.MillisecondsLeft()), bytes);
    if (status == tools::ReadStatus::kClosed) break;
  }
  // Kept even when short, so that received has an entry for the failed step too.
  received.push_back(bytes);
  if (static_cast<int>(bytes.size()) == count) return true;
  failure_ = "expected " + std::to_string(count) + " bytes, got " +
             std::to_string(bytes.size()) +
             (status == tools::ReadStatus::kClosed ? " before a close" : " in time");
  return false;
}

bool LoopbackPeer::Send(const std::string& bytes) {
  if (connection_.Write(bytes)) return true;
  failure_ = "send failed";
  return false;
}

void LoopbackPeer::Pause(int milliseconds) {
  // A pause of 120 ms sleeps 50, 50 and 20, looking at stopping_ before each sleep.
  for (int waited = 0; waited < milliseconds && !stopping_; waited += kSliceMs) {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::min(kSliceMs, milliseconds - waited)));
  }
}

bool LoopbackPeer::ExpectClosed() {
  const tools::Deadline step(kStepLimitMs);
  unsigned char byte = 0;
  tools::ReadStatus status = tools::ReadStatus::kTimeout;
  // A timeout means nothing has happened yet, so the wait goes on; a byte or a close ends it.
  while (status == tools::ReadStatus::kTimeout && GoesOn(step)) {
    status = connection_.ReadByte(byte, std::min(kSliceMs, step.MillisecondsLeft()));
  }
  if (status == tools::ReadStatus::kClosed) return true;
  failure_ = status == tools::ReadStatus::kByte ? "a byte came instead of the close"
                                                : "the other side did not close";
  return false;
}

}  // namespace zepra::testing
