// The real backend of the Windows build.
#include "platform/win32/win32_backend.h"

namespace zepra::platform {

Platform DefaultPlatform() {
  Platform real;
  real.system = &win32::Win32System();
  real.sockets = &win32::Win32Sockets();
  real.icmp = &win32::Win32Icmp();
  real.files = &win32::Win32Files();
  real.serial = &win32::Win32Serial();
  real.traceOutput = &win32::Win32TraceOutput();
  return real;
}

}  // namespace zepra::platform
