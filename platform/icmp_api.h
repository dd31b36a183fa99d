// Seam: one ICMP echo (the ICMP interface of Windows; POSIX: an ICMP socket).
//
// Failures leave the codes that the Windows ICMP interface leaves (platform/error_codes.h:
// system codes and IP_* status codes); the POSIX backend maps errno onto them.
#pragma once

#include <cstdint>

#include "platform/error_codes.h"

namespace zepra::platform {

using IcmpHandle = std::intptr_t;
inline constexpr IcmpHandle kNoIcmpHandle = -1;  // INVALID_HANDLE_VALUE

class IcmpApi {
 public:
  virtual ~IcmpApi() = default;

  // A handle for echo requests, or kNoIcmpHandle. Windows: IcmpCreateFile. POSIX: an ICMP
  // datagram socket where the system lets this user have one (net.ipv4.ping_group_range),
  // else a raw ICMP socket (CAP_NET_RAW); where neither is allowed, ERROR_ACCESS_DENIED.
  virtual IcmpHandle Open() = 0;
  // One echo request without data or IP options to `address` (network byte order), and a
  // wait of at most `timeoutMs` for its reply into `replyArea`: the number of replies
  // received (0 on failure or time-out, LastError tells which). Windows: IcmpSendEcho.
  // POSIX: the request is sent again after a signal or a passing shortage while the time
  // allows; replies to other echoes are passed over; an answer fills the first three
  // fields of the Windows echo reply record (address, status 0, round trip in ms) and
  // zeroes the rest of its 28 bytes. A reply area of less than 36 bytes is
  // IP_BUF_TOO_SMALL, no answer in time IP_REQ_TIMED_OUT, an answer ERROR_SUCCESS.
  virtual std::uint32_t SendEcho(IcmpHandle handle, std::uint32_t address, void* replyArea,
                                 std::uint32_t replySize, std::uint32_t timeoutMs) = 0;
  // Closes the handle. Windows: IcmpCloseHandle. POSIX: close, which releases the socket
  // whatever it reports.
  virtual bool Close(IcmpHandle handle) = 0;
  // The calling thread's last-error code (GetLastError), as the ICMP calls left it:
  // PingHost hands it to the application.
  virtual ErrorCode LastError() = 0;
};

}  // namespace zepra::platform
