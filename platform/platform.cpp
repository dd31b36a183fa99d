// The active platform: the real backend unless a test has installed another.
#include "platform/platform.h"

namespace zepra::platform {
namespace {

Platform& Installed() {
  static Platform installed{};
  return installed;
}

template <typename Api>
Api& Pick(Api* installed, Api* real) {
  return installed != nullptr ? *installed : *real;
}

}  // namespace

SystemApi& System() { return Pick(Installed().system, DefaultPlatform().system); }
SocketApi& Sockets() { return Pick(Installed().sockets, DefaultPlatform().sockets); }
SerialApi& Serial() { return Pick(Installed().serial, DefaultPlatform().serial); }
IcmpApi& Icmp() { return Pick(Installed().icmp, DefaultPlatform().icmp); }
FileApi& Files() { return Pick(Installed().files, DefaultPlatform().files); }

ScopedPlatform::ScopedPlatform(const Platform& replacement) : previous_(Installed()) {
  Installed() = replacement;
}

ScopedPlatform::~ScopedPlatform() { Installed() = previous_; }

}  // namespace zepra::platform
