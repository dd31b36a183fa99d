// The terminal simulator: takes the library's messages (text, ETX, LRC), checks and logs
// them decoded, acknowledges them and answers with scripted Johab messages.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "tools/common/bytes.h"
#include "tools/common/terminal_line.h"
#include "tools/common/transcript.h"

namespace zepra::tools::terminal {

struct TerminalScript {
  // Replies, in UTF-8 with escapes, used in turn (the last one again once all are used);
  // each goes out as STX, the text in Johab, ETX. None: the terminal only acknowledges.
  std::vector<std::string> replies;
  bool acknowledge = true;  // ACK each message of the library before the reply
  int replyDelayMs = 0;     // pause before each reply
  // Faults, as a terminal or its line plays them:
  int naks = 0;        // answer the library's first N messages with NAK, and no reply
  bool noEtx = false;  // replies go out without their ETX
  bool lrc = false;    // replies carry their LRC after the ETX
  int badLrcs = 0;     // ... and the first N of them a wrong one (implies lrc)
  int garbage = 0;     // N bytes of line noise in front of every reply
  int dropAfter = 0;   // after N messages of the library, answer nothing (0: never)
};

// The noise bytes of the garbage fault: no STX, ETX, ACK, NAK, XON or XOFF among them, so
// they stand in front of the reply without ending or framing anything.
Bytes LineNoise(int count);

// The bytes of a scripted reply: STX, Johab text, ETX. Nullopt when the text has a
// character that Johab cannot carry or a bad escape.
std::optional<Bytes> EncodeReply(const std::string& utf8Text);

class TerminalSimulator {
 public:
  TerminalSimulator(TerminalLine& line, TerminalScript script, Transcript& transcript);

  // Runs until `stop` is set or the line fails; false when the line failed.
  bool Run(const std::atomic<bool>& stop);

 private:
  // One message of the library (up to its ETX) and the LRC after it, if one came.
  void OnMessage(const Bytes& message, std::optional<unsigned char> lrc);
  void LogMessage(const Bytes& message, std::optional<unsigned char> lrc);
  // The next scripted reply, with the faults the script plays on it.
  void SendReply();

  TerminalLine& line_;
  TerminalScript script_;
  Transcript& transcript_;
  std::size_t nextReply_ = 0;
  int messages_ = 0;  // messages of the library taken so far
  int replies_ = 0;
};

}  // namespace zepra::tools::terminal
