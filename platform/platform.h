// The seam to the operating system: the active backend, chosen at run time.
//
// The protocol code reaches the OS only through the interfaces below, each through
// its accessor. A build carries one real backend (win32/ or posix/); tests install a
// fake with ScopedPlatform. Installing is not thread-safe: do it before the calls it
// should affect, on the thread that makes them.
#pragma once

#include "platform/file_api.h"
#include "platform/icmp_api.h"
#include "platform/serial_api.h"
#include "platform/socket_api.h"
#include "platform/system_api.h"

namespace zepra::platform {

struct Platform {
  SystemApi* system = nullptr;
  SocketApi* sockets = nullptr;
  SerialApi* serial = nullptr;
  IcmpApi* icmp = nullptr;
  FileApi* files = nullptr;
};

// The real backend of this build (defined by the backend folder).
Platform DefaultPlatform();

// The interfaces in force: the installed ones, the real backend's for the others.
SystemApi& System();
SocketApi& Sockets();
SerialApi& Serial();
IcmpApi& Icmp();
FileApi& Files();

// Installs `replacement` (its null members keep the real backend) for the object's lifetime.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(const Platform& replacement);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform previous_;
};

}  // namespace zepra::platform
