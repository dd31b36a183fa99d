// Fake of the seam's socket area: a scripted peer and a record of every socket call.
//
// The peer's side is a queue of read events: bytes (one per successful read), a read
// that fails with a code, and a close (after which every read returns 0). A wait is ready
// at once while an event is queued and "not ready" at once otherwise; it records the
// seconds it was asked for and never really waits.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fake_calls.h"
#include "tests/support/fake_system.h"

namespace zepra::testing {

class FakeSockets final : public platform::SocketApi {
 public:
  // Codes the fake gives for faulted or refused calls.
  static constexpr platform::ErrorCode kFaultCode = 10054;      // WSAECONNRESET
  static constexpr platform::ErrorCode kNotSocketCode = 10038;  // WSAENOTSOCK
  static constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;       // INADDR_NONE

  explicit FakeSockets(FakeCalls& calls) : calls_(calls) {}

  // ---- The peer's script -------------------------------------------------------------
  void PeerSends(std::string_view bytes);
  void ReadFails(platform::ErrorCode code);
  void PeerCloses();
  // The next send call accepts only `count` bytes (a partial send).
  void AcceptOnly(int count) { sendLimits_.push_back(count); }

  // ---- What the code under test did --------------------------------------------------
  std::vector<std::string> sent;  // the accepted bytes of each send call
  std::vector<int> waitSeconds;   // the time limit of each wait, in order
  std::vector<std::uint16_t> connectPorts;
  int starts = 0;  // successful StartLibrary calls
  int stops = 0;
  int misuses = 0;  // calls on a socket that was closed or never opened, double closes

  std::string SentBytes() const;
  // The scripted bytes no read has taken yet.
  std::string PendingBytes() const;
  int OpenCount() const;  // opened and not yet closed
  // Every opened socket closed exactly once, every start stopped once, no misuse.
  ::testing::AssertionResult Balanced() const;

  // ---- platform::SocketApi ---------------------------------------------------------
  bool StartLibrary() override;
  void StopLibrary() override;
  platform::SocketHandle OpenStream() override;
  std::uint32_t ParseIpv4(const char* text) override;
  bool Connect(platform::SocketHandle socket, std::uint32_t address,
               std::uint16_t port) override;
  int Send(platform::SocketHandle socket, const void* data, int count) override;
  int ReceiveByte(platform::SocketHandle socket, unsigned char* byte) override;
  int WaitReadable(platform::SocketHandle socket, int seconds) override;
  void Close(platform::SocketHandle socket) override;
  platform::ErrorCode LastError() override { return lastError_; }

 private:
  struct ReadEvent {
    enum Kind { kByte, kError, kClose } kind;
    unsigned char byte;
    platform::ErrorCode code;
  };
  bool IsOpen(platform::SocketHandle socket);  // counts a misuse when not
  bool Fail(platform::ErrorCode code);

  FakeCalls& calls_;
  std::deque<ReadEvent> reads_;
  std::deque<int> sendLimits_;
  std::map<platform::SocketHandle, int> closes_;  // every socket opened: its close count
  platform::SocketHandle nextSocket_ = 100;
  platform::ErrorCode lastError_ = 0;
};

// The system and socket fakes on one call record, installed for the object's lifetime.
class FakeNetwork {
 public:
  explicit FakeNetwork(FakeCalls& calls)
      : system(calls), sockets(calls), scope_({.system = &system, .sockets = &sockets}) {}

  FakeSystem system;
  FakeSockets sockets;

 private:
  platform::ScopedPlatform scope_;
};

}  // namespace zepra::testing
