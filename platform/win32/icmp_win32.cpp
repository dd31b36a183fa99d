// Windows backend of the ICMP echo: IcmpCreateFile, IcmpSendEcho, IcmpCloseHandle.
// The order matters: winsock2.h before windows.h, the IP types before icmpapi.h.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <ipexport.h>
#include <icmpapi.h>
// clang-format on

#include "platform/win32/win32_backend.h"

namespace zepra::platform::win32 {
namespace {

// PingHost sizes its reply area from these sizes (one record and 8 bytes) without the
// Windows headers; they must agree with the record the system writes.
static_assert(sizeof(ICMP_ECHO_REPLY) == (sizeof(void*) == 8 ? 40 : 28));

class Win32IcmpApi final : public IcmpApi {
 public:
  IcmpHandle Open() override {
    const HANDLE handle = ::IcmpCreateFile();
    return handle == INVALID_HANDLE_VALUE ? kNoIcmpHandle
                                          : reinterpret_cast<IcmpHandle>(handle);
  }

  std::uint32_t SendEcho(IcmpHandle handle, std::uint32_t address, void* replyArea,
                         std::uint32_t replySize, std::uint32_t timeoutMs) override {
    return ::IcmpSendEcho(reinterpret_cast<HANDLE>(handle), address, nullptr, 0, nullptr,
                          replyArea, replySize, timeoutMs);
  }

  bool Close(IcmpHandle handle) override {
    return ::IcmpCloseHandle(reinterpret_cast<HANDLE>(handle)) != FALSE;
  }

  ErrorCode LastError() override { return static_cast<ErrorCode>(::GetLastError()); }
};

}  // namespace

IcmpApi& Win32Icmp() {
  static Win32IcmpApi api;
  return api;
}

}  // namespace zepra::platform::win32
