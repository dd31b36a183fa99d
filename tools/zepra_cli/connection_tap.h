// The command's own connection to the host through a tap on 127.0.0.1: the library
// connects to the tap, the tap relays every byte to the host unchanged and reports each
// message. That gives progress of a file transfer, a transcript, and the reply that a
// failure record covers, from the public interface alone.
//
// The tap never changes the library's outcome. It connects to the host before the library
// connects to it, trying as the library would (two attempts, each given up after the
// library's limit), so the library's connection is never accepted for a host that is not
// there: a refused or unreachable host leaves the tap closed, and the library connects to
// the host itself and fails in its own words; a host that never answered is not tried a
// third and fourth time (twice as long again), the library is given a port that refuses
// instead, which it reports as it reports a host that never answers (XX03, "Open Socket
// Error"), and the command fails after the library's own 42 s. A reset on either side is
// passed on as a reset, a half-close as a half-close.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "tools/common/capture_file.h"
#include "tools/common/message_split.h"
#include "tools/common/tcp.h"
#include "tools/common/transcript.h"

namespace zepra::tools::cli {

// How the tap reaches the host, and what it writes besides the transcript.
struct TapSettings {
  int connectLimitMs = kConnectLimitMs;  // per attempt: the library's limit
  CaptureFile* capture = nullptr;        // the conversation as a capture (--pcap), or none
  bool showCardData = false;             // the capture's bytes unmasked
};

class ConnectionTap {
 public:
  using Observer = std::function<void(Direction, const SplitMessage&)>;

  // Connects to the host first. When that fails the tap stays closed (open() false), and
  // hostSilent() says whether the host never answered. `observer` runs on the tap's
  // thread; `note` gets the tap's remarks.
  ConnectionTap(const std::string& hostAddress, int hostPort, StreamProtocol protocol,
                Observer observer, std::function<void(const std::string&)> note,
                const TapSettings& settings = {});
  ~ConnectionTap();
  ConnectionTap(const ConnectionTap&) = delete;
  ConnectionTap& operator=(const ConnectionTap&) = delete;

  bool open() const { return thread_.joinable(); }
  // Both attempts went without an answer within the limit.
  bool hostSilent() const { return hostSilent_; }
  // Where the library is to connect.
  int port() const { return port_; }
  // After the library's call: waits (at most a few seconds) until the relay has ended.
  void Finish();

 private:
  void Run(TcpListener listener, TcpConnection host);

  StreamProtocol protocol_;
  Observer observer_;
  std::function<void(const std::string&)> note_;
  TapSettings settings_;
  Endpoint host_;
  int port_ = 0;
  bool hostSilent_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> accepted_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace zepra::tools::cli

namespace zepra::tools::cli {

// Runs `call` with the address and port the library is to use: a tap's, when `tapped` and
// it could connect to the host first; a port that refuses, when the host never answered;
// else the host's own. Every message goes to `transcript` (when given) as session
// `session`, and to `observer`. Returns what `call` returns.
int CallThroughTap(bool tapped, const std::string& hostAddress, int hostPort,
                   StreamProtocol protocol, Transcript* transcript, const std::string& session,
                   const ConnectionTap::Observer& observer,
                   const std::function<int(const char* address, int port)>& call,
                   const TapSettings& settings = {});

}  // namespace zepra::tools::cli
