// The seam to the operating system: the active backend, chosen at run time.
//
// The protocol code reaches the OS only through the interfaces below, each through
// its accessor. A build carries one real backend (win32/ or posix/); tests install a
// fake with ScopedPlatform. Installing is not thread-safe: do it before the calls it
// should affect, on the thread that makes them.
//
// A front layer (the library's trace) may stand before the interfaces in force: the
// accessors then give its members, and the layer reaches the interfaces in force, a fake
// included, through the *BeneathLayer accessors.
//
// Each call of the interfaces is one Windows call, with its arguments and results (a BOOL
// as bool, a byte count with its buffer as pointer and count), and its header says what
// the POSIX backend does for it, and where that is nothing, why. The buffers keep pointer
// and count there, where std::span would serve inside the library, because they are the
// Windows calls' own (ReadFile, send, IcmpSendEcho) and every implementation of the seam
// (both backends, the trace's layer, the tests' fakes) hands them on to such a call or
// records them as such. Failures leave Windows codes (platform/error_codes.h).
#pragma once

#include "platform/file_api.h"
#include "platform/icmp_api.h"
#include "platform/scoped_replacement.h"
#include "platform/serial_api.h"
#include "platform/socket_api.h"
#include "platform/system_api.h"
#include "platform/trace_output_api.h"

namespace zepra::platform {

struct Platform {
  SystemApi* system = nullptr;
  SocketApi* sockets = nullptr;
  SerialApi* serial = nullptr;
  IcmpApi* icmp = nullptr;
  FileApi* files = nullptr;
  TraceOutputApi* traceOutput = nullptr;
};

// The real backend of this build (defined by the backend folder).
Platform DefaultPlatform();

// The interfaces in force: the installed ones, the real backend's for the others.
SystemApi& System();
SocketApi& Sockets();
SerialApi& Serial();
IcmpApi& Icmp();
FileApi& Files();
TraceOutputApi& TraceOutput();

// Sets the front layer (null: none). Its null members leave those interfaces as they are.
// Safe while other threads make calls: each call sees the layer before or after the change.
// The layer must outlive its use.
void SetFrontLayer(const Platform* layer);

// The interfaces in force beneath the front layer: the installed ones, else the real ones.
SocketApi& SocketsBeneathLayer();
SerialApi& SerialBeneathLayer();
IcmpApi& IcmpBeneathLayer();
FileApi& FilesBeneathLayer();

// Installs `replacement` (its null members keep the real backend) for the object's lifetime.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(const Platform& replacement);

 private:
  ScopedReplacement<Platform> installed_;
};

}  // namespace zepra::platform
