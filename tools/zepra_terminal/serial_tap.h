// A tap on the serial link: the POS opens the tap's pseudo-terminal, the tap holds the real
// device; every byte is relayed unchanged and at once, and both directions are logged as
// messages.
#pragma once

#include <atomic>

#include "tools/common/capture_file.h"
#include "tools/common/terminal_line.h"
#include "tools/common/transcript.h"

namespace zepra::tools::terminal {

// Relays between `library` (the pseudo-terminal the POS opened) and `device` until `stop`
// is set or a side fails; false when a side failed. Each message goes to `capture` too,
// when given.
bool RunSerialTap(TerminalLine& library, TerminalLine& device, Transcript& transcript,
                  const std::atomic<bool>& stop, SerialConversation* capture = nullptr);

}  // namespace zepra::tools::terminal
