// A hand-made TCP client of the host simulator, for the exchanges a test drives byte by byte.
#pragma once

#include <optional>
#include <string>

namespace zepra::tools::testing {

class LoopbackClient {
 public:
  explicit LoopbackClient(int port);  // connects to 127.0.0.1:port
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  void Send(const std::string& bytes);
  // Exactly `count` bytes within `timeoutMs` in all; nullopt on a close or time-out.
  std::optional<std::string> Receive(std::size_t count, int timeoutMs = 5000);
  // Whether the peer closes (end of stream) within timeoutMs in all, discarding what it
  // sends.
  bool ClosedByPeer(int timeoutMs = 5000);

 private:
  int fd_ = -1;
};

}  // namespace zepra::tools::testing
