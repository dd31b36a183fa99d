// Line settings of a serial device as Linux termios2: the DCB fields mapped both ways.
//
// This header brings in the kernel's termios2 (asm/termbits.h), which cannot live beside
// the C library's <termios.h> in one translation unit.
#pragma once

#include <asm/termbits.h>

#include "platform/serial_api.h"

namespace zepra::platform::posix {

// Sets the line settings of `state` in `termios`: raw mode, the baud rate (its B-constant
// where termios has one, else BOTHER with the rate itself), byte size, parity (mark and
// space through CMSPAR), stop bits, XON/XOFF and CTS flow. One and a half stop bits
// become CSTOPB: Linux has no setting of its own for them, and a 16550 UART sends 1.5
// stop bits for CSTOPB with 5-bit characters, 2 with longer ones. False, `termios`
// unspecified, for what Linux cannot do: a rate of 0, a byte size outside 5 to 8, an
// unknown parity or stop-bit value, DSR output flow, DTR handshake or RTS toggle.
[[nodiscard]] bool EncodeLineSettings(const SerialState& state, termios2& termios);

// Reads the line settings of `termios` into `state`; the DCB fields that termios has no
// place for (limits, error and event characters, ...) are left as they are.
void DecodeLineSettings(const termios2& termios, SerialState& state);

}  // namespace zepra::platform::posix
