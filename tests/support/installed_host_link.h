// The host link of the platform installed now: a test's fakes, or the real backend.
#pragma once

#include "hostlink/host_exchange.h"
#include "platform/platform.h"

namespace zepra::testing {

inline hostlink::HostLink InstalledHostLink() {
  return {platform::Sockets(), platform::System()};
}

}  // namespace zepra::testing
