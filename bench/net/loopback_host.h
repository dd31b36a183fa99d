// The benchmark's host on 127.0.0.1: one thread that accepts connections one after another
// and plays one conversation on each, with bulk reads and one send per message, so that it
// costs the library's runs and the plain clients' runs alike and as little as it can. It
// checks every byte it is sent and counts the conversations that went wrong.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/tcp.h"

namespace zepra::bench {

enum class Conversation {
  kApproval,           // request; reply; ACK; EOT; the client closes
  kFramed,             // ENQ; frame; reply frame; ACK; the client closes
  kSettlementSend,     // the host takes a file: FT01, (FT12, FT02)..., FT12, FT03, FT13
  kSettlementReceive,  // the host serves a file: FR01, (FR12, FR02)..., FR13, FR03
};

class LoopbackHost {
 public:
  // `records`: the size of the settlement file taken or served.
  explicit LoopbackHost(Conversation conversation, int records = 0);
  ~LoopbackHost();
  LoopbackHost(const LoopbackHost&) = delete;
  LoopbackHost& operator=(const LoopbackHost&) = delete;

  bool listening() const { return listener_.has_value(); }
  int port() const { return port_; }
  // Waits until `expected` conversations have ended (each within the host's read limit):
  // empty when every one was whole, else what went wrong first.
  std::string Check(long expected);
  // What went wrong first, or empty.
  std::string firstProblem();

 private:
  void Run();
  bool Serve(tools::TcpConnection& connection);
  bool ServeApproval(tools::TcpConnection& connection);
  bool ServeFramed(tools::TcpConnection& connection);
  bool TakeFile(tools::TcpConnection& connection);
  bool ServeFile(tools::TcpConnection& connection);
  bool Fail(const std::string& problem);

  Conversation conversation_;
  int records_;
  std::vector<std::string> dataBlocks_;  // kSettlementReceive
  std::optional<tools::TcpListener> listener_;
  int port_ = 0;
  std::atomic<long> served_{0};
  std::atomic<long> broken_{0};
  std::mutex problemMutex_;
  std::string problem_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace zepra::bench
