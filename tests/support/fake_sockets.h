// Fake of the seam's socket area: a scripted peer and a record of every socket call.
//
// The peer's side is a queue of read events: a piece of bytes (a read takes from one piece
// only, so a piece boundary is a short read), a read that fails with a code, a close (after
// which every read returns 0), and a pause in the peer's sending. A read, and a wait, is
// served at once while a read event is queued; at a pause it moves the fake clock on by the
// pause and goes on, or by its whole limit (a read's is the socket's receive limit) and
// times out (a read with WSAETIMEDOUT) when the pause is longer; with nothing queued it
// moves the clock by its limit and times out. It never really waits. A read with nothing
// readable queued and no receive limit fails the test: a real read would block for good.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hostlink/host_exchange.h"
#include "platform/platform.h"
#include "tests/support/fake_calls.h"
#include "tests/support/fake_system.h"

namespace zepra::testing {

class FakeSockets final : public platform::SocketApi {
 public:
  // Codes the fake gives for faulted or refused calls.
  static constexpr platform::ErrorCode kFaultCode = platform::kWsaConnectionReset;
  static constexpr platform::ErrorCode kNotSocketCode = platform::kWsaNotSocket;
  static constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;  // INADDR_NONE

  // `clock`: the fake clock that waits move on (none: waits leave time alone).
  explicit FakeSockets(FakeCalls& calls, FakeSystem* clock = nullptr)
      : calls_(calls), clock_(clock) {}

  // ---- The peer's script -------------------------------------------------------------
  // One piece: a read takes at most its bytes (and at most readCap).
  void PeerSends(std::string_view bytes);
  void ReadFails(platform::ErrorCode code);
  void PeerCloses();
  // The peer sends nothing for `milliseconds` of the fake clock.
  void PeerPauses(std::uint64_t milliseconds);
  // A host that trickles: `count` times one byte `byte`, each followed by a pause.
  void PeerTrickles(char byte, int count, std::uint64_t pauseMs);
  // Bytes one Receive gives at most (0: no cap); 1 makes every read a single byte.
  int readCap = 0;
  // The next send call accepts only `count` bytes (a partial send).
  void AcceptOnly(int count) { sendLimits_.push_back(count); }
  // Called as each wait for readable bytes begins, a receive's included (none: nothing).
  std::function<void()> beforeWait;

  // ---- What the code under test did --------------------------------------------------
  std::vector<std::string> sent;             // the accepted bytes of each send call
  std::vector<std::uint32_t> receiveLimits;  // the limit of each SetReceiveLimit, in order
  std::vector<std::uint32_t> waitMs;         // the limit of each WaitReadableMs, in order
  std::vector<std::uint16_t> connectPorts;
  int starts = 0;  // successful StartLibrary calls
  int stops = 0;
  int misuses = 0;      // calls on a socket that was closed or never opened, double closes
  int sendCalls = 0;    // Send calls on an open socket, failed ones included
  int failedSends = 0;  // of them, those that failed or took only part of the bytes
  int resets = 0;       // closes of a socket set to linger on with 0 seconds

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
  bool SetReceiveLimit(platform::SocketHandle socket, std::uint32_t milliseconds) override;
  int Receive(platform::SocketHandle socket, void* buffer, int count) override;
  int WaitReadableMs(platform::SocketHandle socket, std::uint32_t milliseconds) override;
  bool SetLinger(platform::SocketHandle socket, bool on, std::uint16_t seconds) override;
  void Close(platform::SocketHandle socket) override;
  platform::ErrorCode LastError() override { return lastError_; }

 private:
  struct ReadEvent {
    enum Kind { kBytes, kError, kClose, kPause } kind;
    std::string bytes;           // kBytes: what is left of the piece
    platform::ErrorCode code;    // kError
    std::uint64_t milliseconds;  // kPause: what is left of it
  };
  bool IsOpen(platform::SocketHandle socket);  // counts a misuse when not
  bool Fail(platform::ErrorCode code);
  int Wait(platform::SocketHandle socket, std::uint64_t milliseconds);

  FakeCalls& calls_;
  FakeSystem* clock_;
  std::deque<ReadEvent> reads_;
  std::deque<int> sendLimits_;
  std::map<platform::SocketHandle, int> closes_;         // every socket opened: its close count
  std::map<platform::SocketHandle, bool> resetOnClose_;  // linger on, 0 seconds
  std::uint32_t receiveLimitMs_ = 0;                     // of the socket last opened; 0: none
  platform::SocketHandle nextSocket_ = 100;
  platform::ErrorCode lastError_ = 0;
};

// The system and socket fakes on one call record and one clock, installed for the object's
// lifetime, with a host state of their own for the exchanges handed them in Link().
class FakeNetwork {
 public:
  explicit FakeNetwork(FakeCalls& calls)
      : system(calls),
        sockets(calls, &system),
        scope_({.system = &system, .sockets = &sockets}) {}

  hostlink::HostLink Link() { return {sockets, system, host}; }

  FakeSystem system;
  FakeSockets sockets;
  hostlink::HostState host;

 private:
  platform::ScopedPlatform scope_;
};

}  // namespace zepra::testing
