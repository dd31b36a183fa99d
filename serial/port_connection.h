// Opening and closing a serial port by number.
#pragma once

#include "platform/system_api.h"

namespace zepra::serial {

// Opens port 1 to 10 with the caller's line settings and enters it in the PortTable.
// Returns the platform's success value of applying the line settings (non-zero), or 0:
// the port number or a setting is refused (nothing opened), the port is open already or
// its device cannot be opened (the "Port Open Error in DLL" box, the table unchanged),
// or the device refuses the settings (closed again, slot empty). window is not used.
// Waits while another thread opens or closes the same port.
int OpenConnection(platform::WindowHandle window, int port, int baudRate, int byteSize,
                   const char* parityText, const char* stopBitsText);

// Clears the event mask, drops DTR, purges, closes the device and empties the slot.
// Returns 1, always; no call's result is checked. window is not used. A read or write
// that another thread has in progress on the port ends first: a reader waiting for input
// gives up (-1 or 0 bytes) within 50 ms, a write runs to its end (its 100 ms pause and at
// most its time-out per piece); reads and writes that start meanwhile are refused.
int CloseConnection(platform::WindowHandle window, int port);

}  // namespace zepra::serial
