// The host link of the platform in force (its trace layer included), handed to the engines.
#pragma once

#include "hostlink/host_exchange.h"
#include "platform/platform.h"

namespace zepra::exports {

inline hostlink::HostLink PlatformHostLink() {
  return {platform::Sockets(), platform::System()};
}

}  // namespace zepra::exports
