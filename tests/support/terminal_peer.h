// The test's own end of a serial line, playing the terminal device: a pseudo-terminal
// natively, the other COM port of a linked pair under Wine.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zepra::testing {

class TerminalPeer {
 public:
  virtual ~TerminalPeer() = default;
  // Sends bytes to the library's port; false when the line refused them.
  virtual bool Send(const std::vector<unsigned char>& bytes) = 0;
  // Receives up to `count` bytes, waiting at most `timeoutMs` in all.
  virtual std::vector<unsigned char> Receive(std::size_t count, int timeoutMs) = 0;
  // Waits at most `timeoutMs` until `count` bytes sent have reached the library's port, as
  // far as this peer can see: natively their arrival in the port's queue; under Wine
  // only their leaving this port (the link then relays them within milliseconds).
  virtual bool WaitDelivered(std::size_t count, int timeoutMs) = 0;
};

// A peer on the line that the library reaches as COM<libraryPort>, or null with the
// reason in *problem. Natively a new pseudo-terminal, made known to the library through
// ZEPRA_COM<libraryPort>; under Wine the port named by ZEPRA_TEST_PEER_COM (a number),
// which the test wrapper links to the library's port.
std::unique_ptr<TerminalPeer> OpenTerminalPeer(int libraryPort, std::string* problem);

}  // namespace zepra::testing
