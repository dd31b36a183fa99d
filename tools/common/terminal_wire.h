// The terminal's messages on the serial line, as the terminal simulator and the tests write
// and check them: STX, text, ETX, and after a message the LRC, the XOR of every byte after
// the first (the ETX included).
#pragma once

#include <cstddef>
#include <string_view>

#include "tools/common/bytes.h"

namespace zepra::tools {

inline constexpr std::size_t kLrcBytes = 1;

// The LRC of `message`: the XOR of its bytes after the first.
unsigned char TerminalLrc(std::string_view message);

// STX, `text`, ETX.
Bytes TerminalMessage(std::string_view text);

}  // namespace zepra::tools
