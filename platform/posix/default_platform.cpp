// The real backend of the Linux build.
#include "platform/posix/posix_backend.h"

namespace zepra::platform {

Platform DefaultPlatform() {
  Platform real;
  real.system = &posix::PosixSystem();
  real.sockets = &posix::PosixSockets();
  real.icmp = &posix::PosixIcmp();
  real.files = &posix::PosixFiles();
  real.serial = &posix::PosixSerial();
  real.traceOutput = &posix::PosixTraceOutput();
  return real;
}

}  // namespace zepra::platform
