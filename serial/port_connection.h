// Opening and closing a serial port by number.
#pragma once

#include "serial/serial_link.h"

namespace zepra::serial {

// How an open ended.
enum class OpenEnd {
  kOpened,
  kRefused,          // the port number or a setting is refused: nothing opened
  kUnavailable,      // open already, or the device would not open: the box has shown it
  kSettingsRefused,  // the device refused the line settings: closed again, slot empty
};

struct [[nodiscard]] OpenResult {
  OpenEnd end;
  int settingsApplied = 0;  // kOpened: the platform's own non-zero value of the settings
};

// Opens port 1 to 10 with the caller's line settings and enters it in the port table.
// kUnavailable shows the "Port Open Error in DLL" box (the table unchanged). Waits while
// another thread opens or closes the same port.
OpenResult OpenPort(const SerialLink& link, int port, int baudRate, int byteSize,
                    const char* parityText, const char* stopBitsText);

// Clears the event mask, drops DTR, purges, closes the device and empties the slot; no
// call's result is checked, and a port outside 1 to 10 is left alone. A read or write
// that another thread has in progress on the port ends first: a reader waiting for input
// gives up within 50 ms, a write runs to its end (its 100 ms pause and at most its
// time-out per piece); reads and writes that start meanwhile are refused.
void ClosePort(const SerialLink& link, int port);

}  // namespace zepra::serial
