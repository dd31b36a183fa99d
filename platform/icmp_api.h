// Seam: one ICMP echo (the ICMP interface of Windows and its POSIX mapping).
#pragma once

#include <cstdint>

#include "platform/error_codes.h"

namespace zepra::platform {

using IcmpHandle = std::intptr_t;
inline constexpr IcmpHandle kNoIcmpHandle = -1;

class IcmpApi {
 public:
  virtual ~IcmpApi() = default;

  // IcmpCreateFile: a handle for echo requests, or kNoIcmpHandle.
  virtual IcmpHandle Open() = 0;
  // IcmpSendEcho without request data or IP options into `replyArea`: the number of
  // replies received (0 on failure or time-out, LastError tells which).
  virtual std::uint32_t SendEcho(IcmpHandle handle, std::uint32_t address, void* replyArea,
                                 std::uint32_t replySize, std::uint32_t timeoutMs) = 0;
  // IcmpCloseHandle.
  virtual bool Close(IcmpHandle handle) = 0;
  // GetLastError of the calling thread, in Windows codes.
  virtual ErrorCode LastError() = 0;
};

}  // namespace zepra::platform
