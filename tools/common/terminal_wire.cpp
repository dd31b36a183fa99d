// The terminal's messages and their LRC.
#include "tools/common/terminal_wire.h"

#include "tools/common/check_codes.h"

namespace zepra::tools {

unsigned char TerminalLrc(std::string_view message) {
  return XorOf(message.empty() ? message : message.substr(1));
}

Bytes TerminalMessage(std::string_view text) {
  Bytes message(1, kStx);
  message.append(text);
  message.push_back(kEtx);
  return message;
}

}  // namespace zepra::tools
