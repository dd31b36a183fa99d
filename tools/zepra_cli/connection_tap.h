// The command's own connection to the host through a tap on 127.0.0.1: the library
// connects to the tap, the tap relays every byte to the host unchanged and reports each
// message. That gives progress of a file transfer, a transcript, and the reply that a
// failure record covers, from the public interface alone.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "tools/common/message_split.h"
#include "tools/common/tcp.h"
#include "tools/common/transcript.h"

namespace zepra::tools::cli {

class ConnectionTap {
 public:
  using Observer = std::function<void(Direction, const SplitMessage&)>;

  // Connects to the host first. When that fails the tap stays closed (open() false): the
  // caller lets the library connect itself, so that it reports the failure in its own
  // words. `observer` runs on the tap's thread; `note` gets the tap's remarks.
  ConnectionTap(const std::string& hostAddress, int hostPort, StreamProtocol protocol,
                Observer observer, std::function<void(const std::string&)> note);
  ~ConnectionTap();
  ConnectionTap(const ConnectionTap&) = delete;
  ConnectionTap& operator=(const ConnectionTap&) = delete;

  bool open() const { return thread_.joinable(); }
  // Where the library is to connect.
  int port() const { return port_; }
  // After the library's call: waits (at most a few seconds) until the relay has ended.
  void Finish();

 private:
  void Run(TcpListener listener, TcpConnection host);

  StreamProtocol protocol_;
  Observer observer_;
  std::function<void(const std::string&)> note_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> accepted_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace zepra::tools::cli

namespace zepra::tools::cli {

// Runs `call` with the address and port the library is to use: a tap's, when `tapped` and
// it could connect to the host first, else the host's own. Every message goes to `transcript`
// (when given) as session `session`, and to `observer`. Returns what `call` returns.
int CallThroughTap(bool tapped, const std::string& hostAddress, int hostPort,
                   StreamProtocol protocol, Transcript* transcript, const std::string& session,
                   const ConnectionTap::Observer& observer,
                   const std::function<int(const char* address, int port)>& call);

}  // namespace zepra::tools::cli
