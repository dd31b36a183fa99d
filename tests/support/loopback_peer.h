// A scripted TCP peer on 127.0.0.1 (port chosen by the system), run in a thread of its
// own, for tests that drive a host exchange over real sockets, natively and under Wine.
//
// The peer accepts one connection and plays its script step by step: expect a number of
// bytes, send bytes, pause, close, or expect the other side to close. Every wait of the
// peer is bounded (kStepLimitMs per step), so a test never hangs on it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/deadline.h"
#include "tools/common/tcp.h"

namespace zepra::testing {

struct PeerStep {
  enum Kind { kExpect, kSend, kPause, kClose, kExpectClosed } kind;
  int count = 0;      // kExpect: bytes to read; kPause: milliseconds
  std::string bytes;  // kSend
};

namespace peer {
// Reads exactly `count` bytes (kept in LoopbackPeer::received).
inline PeerStep Expect(int count) { return {PeerStep::kExpect, count, {}}; }
inline PeerStep Send(std::string bytes) { return {PeerStep::kSend, 0, std::move(bytes)}; }
inline PeerStep Pause(int milliseconds) { return {PeerStep::kPause, milliseconds, {}}; }
// Closes the connection; the steps after it can only pause.
inline PeerStep Close() { return {PeerStep::kClose, 0, {}}; }
// Waits until the other side closes; a byte arriving first is a failure.
inline PeerStep ExpectClosed() { return {PeerStep::kExpectClosed, 0, {}}; }
}  // namespace peer

// 127.0.0.1 as the address argument of PingHost: in network byte order, as callers hold it.
inline std::uint32_t Loopback() {
  const unsigned char bytes[4] = {127, 0, 0, 1};
  std::uint32_t address = 0;
  std::memcpy(&address, bytes, sizeof address);
  return address;
}

class LoopbackPeer {
 public:
  static constexpr const char* kAddress = tools::kLoopbackAddress;
  static constexpr int kStepLimitMs = 10000;

  explicit LoopbackPeer(std::vector<PeerStep> script);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  int port() const { return port_; }

  // Waits for the script to end: success when every step went as scripted. After it,
  // `received` holds the bytes of each Expect step in order.
  ::testing::AssertionResult Finish();
  std::vector<std::string> received;

  // A port on 127.0.0.1 that refuses every connection (held for the process's life).
  static int RefusingPort();

 private:
  void Run();
  bool Step(const PeerStep& step);
  bool Expect(int count);
  bool Send(const std::string& bytes);
  void Pause(int milliseconds);
  bool ExpectClosed();
  // Whether the step that began at `step` has still time and the peer is not stopping.
  bool GoesOn(const tools::Deadline& step) const;

  std::vector<PeerStep> script_;
  std::optional<tools::TcpListener> listener_;
  tools::TcpConnection connection_;
  int port_ = 0;
  std::string failure_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace zepra::testing
