// Whether the real host behind one of zepra-host's taps takes connections, so that the tap
// listens only while it does.
//
// Why the tap stops listening instead of connecting to the host before it accepts: the
// system completes the library's connection (the handshake) before the tap can accept it,
// so a tap that tries the host only then has already told the library "connected". When the
// host then refuses or does not answer, the library has a connection that fails after its
// request went out, and reports an unknown outcome (XX05: reverse or inquire) where without
// the tap its connection would have failed (XX03: not sent, safe to retry). A port where
// nothing listens refuses the library's connection at once, which the library reports as
// it reports a host that refuses or never answers. The cost: the host sees one connection
// without a byte when the tap starts, and one when it comes back after being away; and the
// first connection that finds the host gone (before the tap knows) is reset.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tools/common/tcp.h"
#include "tools/zepra_host/host_options.h"

namespace zepra::tools::host {

// How often a host that is away is tried again.
inline constexpr int kRecheckMs = 1000;

class UpstreamWatch {
 public:
  // Starts trying the host at once, on a thread of its own; `note` gets every change
  // ("takes connections", "does not: ..."). Each try waits at most `connectLimitMs`.
  UpstreamWatch(Upstream upstream, int connectLimitMs,
                std::function<void(const std::string&)> note);
  ~UpstreamWatch();
  UpstreamWatch(const UpstreamWatch&) = delete;
  UpstreamWatch& operator=(const UpstreamWatch&) = delete;

  // Waits until the first try has its answer (at most the connection limit).
  void WaitForFirstAnswer();
  // Whether the host took the last connection tried.
  bool reachable() const { return reachable_.load(); }
  // A connection to the host for one relayed connection. When it fails (`error` set), the
  // host counts as away, and is tried again every kRecheckMs until it takes one.
  TcpConnection Connect(std::string& error);

 private:
  void Run();
  // One try; true when the host took the connection (which is closed at once).
  bool Try();
  void Answered(bool took, const std::string& why);

  const Upstream upstream_;
  const int connectLimitMs_;
  const std::function<void(const std::string&)> note_;
  std::atomic<bool> reachable_{false};
  std::atomic<bool> stopping_{false};  // cuts a try short
  std::mutex mutex_;
  std::condition_variable changed_;
  bool answered_ = false;  // the first try has its answer
  bool stop_ = false;
  bool noted_ = false;  // a state has been noted
  bool notedReachable_ = false;
  std::thread thread_;
};

}  // namespace zepra::tools::host
