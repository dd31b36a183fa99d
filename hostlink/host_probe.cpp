// The reachability probe: open, echo, close, report the last error.
#include "hostlink/host_probe.h"

#include <array>

#include "platform/platform.h"

namespace zepra::hostlink {

std::uint32_t ProbeHost(std::uint32_t echoAddress, std::uint32_t timeoutMs) {
  auto& icmp = platform::Icmp();
  std::array<unsigned char, kEchoReplyAreaSize> replyArea{};
  const platform::IcmpHandle handle = icmp.Open();
  icmp.SendEcho(handle, echoAddress, replyArea.data(), kEchoReplyAreaSize, timeoutMs);
  icmp.Close(handle);
  return icmp.LastError();
}

}  // namespace zepra::hostlink
