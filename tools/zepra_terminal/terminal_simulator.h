// The terminal simulator: takes the library's messages (text, ETX, LRC), checks and logs
// them decoded, acknowledges them and answers with scripted Johab messages.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "tools/common/bytes.h"
#include "tools/common/transcript.h"
#include "tools/zepra_terminal/pseudo_terminal.h"

namespace zepra::tools::terminal {

struct TerminalScript {
  // Replies, in UTF-8 with escapes, used in turn (the last one again once all are used);
  // each goes out as STX, the text in Johab, ETX. None: the terminal only acknowledges.
  std::vector<std::string> replies;
  bool acknowledge = true;  // ACK each message of the library before the reply
  int replyDelayMs = 0;     // pause before each reply
};

// The bytes of a scripted reply: STX, Johab text, ETX. Nullopt when the text has a
// character that Johab cannot carry or a bad escape.
std::optional<Bytes> EncodeReply(const std::string& utf8Text);

class TerminalSimulator {
 public:
  TerminalSimulator(TerminalLine& line, TerminalScript script, Transcript& transcript);

  // Runs until `stop` is set or the line fails; false when the line failed.
  bool Run(const std::atomic<bool>& stop);

 private:
  void OnMessage(const Bytes& message, std::optional<unsigned char> lrc);

  TerminalLine& line_;
  TerminalScript script_;
  Transcript& transcript_;
  std::size_t nextReply_ = 0;
};

}  // namespace zepra::tools::terminal
