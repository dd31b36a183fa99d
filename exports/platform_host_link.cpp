// The host link the exports hand to the host exchanges and the settlement transfers.
#include "exports/platform_host_link.h"

#include "platform/platform.h"

namespace zepra::exports {
namespace {

// Constant-initialised: ready before any export runs, with nothing to do at load or unload.
constinit hostlink::HostState processHostState;

}  // namespace

hostlink::HostState& ProcessHostState() { return processHostState; }

hostlink::HostLink PlatformHostLink() {
  return {platform::Sockets(), platform::System(), processHostState};
}

}  // namespace zepra::exports
