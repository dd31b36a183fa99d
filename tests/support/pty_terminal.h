// A terminal on a pseudo-terminal pair in raw mode: the test holds the master, the
// library opens the slave as COM<port> through ZEPRA_COM<port>.
#pragma once

#include <optional>
#include <string>

#include "tests/support/terminal_peer.h"
#include "tools/common/terminal_line.h"

namespace zepra::testing {

class PtyTerminal final : public TerminalPeer {
 public:
  // Opens the pair and sets ZEPRA_COM<port> to the slave for this object's lifetime.
  explicit PtyTerminal(int port);
  ~PtyTerminal() override;
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  bool ok() const { return line_ && line_->slave() >= 0; }
  const std::string& devicePath() const { return line_->devicePath(); }
  // The test's own descriptor of the slave, to read back what the library set there.
  int slave() const { return line_->slave(); }

  bool Send(const std::vector<unsigned char>& bytes) override;
  std::vector<unsigned char> Receive(std::size_t count, int timeoutMs) override;
  bool WaitDelivered(std::size_t count, int timeoutMs) override;
  // Bytes that are already on their way to the test, within `quietMs` of silence.
  std::vector<unsigned char> ReceiveAll(int quietMs);
  // The terminal goes away: the master end closes.
  void HangUp();

 private:
  int port_;
  std::optional<tools::TerminalLine> line_;
};

}  // namespace zepra::testing
