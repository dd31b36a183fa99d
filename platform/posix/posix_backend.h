// The POSIX backend's interfaces, one per area of the seam.
#pragma once

#include "platform/platform.h"

namespace zepra::platform::posix {

SystemApi& PosixSystem();
SocketApi& PosixSockets();
IcmpApi& PosixIcmp();
FileApi& PosixFiles();
SerialApi& PosixSerial();
TraceOutputApi& PosixTraceOutput();

}  // namespace zepra::platform::posix
