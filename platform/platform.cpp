// The active platform: the real backend unless a test has installed another.
#include "platform/platform.h"

#include <atomic>

namespace zepra::platform {
namespace {

// Constant-initialised: no work at load, and no order of initialisation to get wrong.
std::atomic<const Platform*> frontLayer{nullptr};

Platform& Installed() {
  static Platform installed{};
  return installed;
}

template <typename Api>
Api& Pick(Api* installed, Api* real) {
  return installed != nullptr ? *installed : *real;
}

// The front layer's member, or the interface beneath it.
template <typename Api>
Api& InFront(Api* Platform::*member, Api& (*beneath)()) {
  const Platform* layer = frontLayer.load(std::memory_order_acquire);
  if (layer != nullptr && layer->*member != nullptr) return *(layer->*member);
  return beneath();
}

}  // namespace

SocketApi& SocketsBeneathLayer() {
  return Pick(Installed().sockets, DefaultPlatform().sockets);
}
SerialApi& SerialBeneathLayer() { return Pick(Installed().serial, DefaultPlatform().serial); }
IcmpApi& IcmpBeneathLayer() { return Pick(Installed().icmp, DefaultPlatform().icmp); }
FileApi& FilesBeneathLayer() { return Pick(Installed().files, DefaultPlatform().files); }

// The system and the trace output are not layered: the trace needs them itself.
SystemApi& System() { return Pick(Installed().system, DefaultPlatform().system); }
SocketApi& Sockets() { return InFront(&Platform::sockets, &SocketsBeneathLayer); }
SerialApi& Serial() { return InFront(&Platform::serial, &SerialBeneathLayer); }
IcmpApi& Icmp() { return InFront(&Platform::icmp, &IcmpBeneathLayer); }
FileApi& Files() { return InFront(&Platform::files, &FilesBeneathLayer); }
TraceOutputApi& TraceOutput() {
  return Pick(Installed().traceOutput, DefaultPlatform().traceOutput);
}

void SetFrontLayer(const Platform* layer) {
  frontLayer.store(layer, std::memory_order_release);
}

ScopedPlatform::ScopedPlatform(const Platform& replacement)
    : installed_(Installed(), replacement) {}

}  // namespace zepra::platform
