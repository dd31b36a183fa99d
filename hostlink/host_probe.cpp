// The reachability probe: open, echo, close, report the last error.
#include "hostlink/host_probe.h"

#include <array>

namespace zepra::hostlink {

std::uint32_t ProbeHost(platform::IcmpApi& icmp, std::uint32_t echoAddress,
                        std::uint32_t timeoutMs) {
  std::array<unsigned char, kEchoReplyAreaSize> replyArea{};
  const platform::IcmpHandle handle = icmp.Open();
  icmp.SendEcho(handle, echoAddress, replyArea.data(), kEchoReplyAreaSize, timeoutMs);
  icmp.Close(handle);
  return icmp.LastError();
}

}  // namespace zepra::hostlink
