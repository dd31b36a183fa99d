// The Windows backend's interfaces, one per area of the seam.
#pragma once

#include "platform/platform.h"

namespace zepra::platform::win32 {

SystemApi& Win32System();
SocketApi& Win32Sockets();
IcmpApi& Win32Icmp();
FileApi& Win32Files();
SerialApi& Win32Serial();
TraceOutputApi& Win32TraceOutput();

}  // namespace zepra::platform::win32
