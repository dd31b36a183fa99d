// Opening and closing a serial port by number.
#pragma once

#include "platform/system_api.h"

namespace zepra::serial {

// Opens port 1 to 10 with the caller's line settings and enters it in the PortTable.
// Returns the platform's success value of applying the line settings (non-zero), or 0:
// the port number or a setting is refused (nothing opened), the port is open already or
// its device cannot be opened (the "Port Open Error in DLL" box, the table unchanged),
// or the device refuses the
// settings (closed again, slot empty). window is not used.
int OpenConnection(platform::WindowHandle window, int port, int baudRate, int byteSize,
                   const char* parityText, const char* stopBitsText);

// Clears the event mask, drops DTR, purges, closes the device and empties the slot.
// Returns 1, always; no call's result is checked. window is not used.
int CloseConnection(platform::WindowHandle window, int port);

}  // namespace zepra::serial
