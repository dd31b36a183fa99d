// Windows backend of the ICMP echo: IcmpCreateFile, IcmpSendEcho, IcmpCloseHandle.
#include "platform/win32/system_dlls.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_calls.h"

namespace zepra::platform::win32 {
namespace {

// PingHost sizes its reply area from these sizes (one record and 8 bytes) without the
// Windows headers; they must agree with the record the system writes.
static_assert(sizeof(ICMP_ECHO_REPLY) == (sizeof(void*) == 8 ? 40 : 28));

class Win32IcmpApi final : public IcmpApi {
 public:
  IcmpHandle Open() override {
    const HANDLE handle = InstalledWin32Calls().IcmpCreateFile();
    return handle == INVALID_HANDLE_VALUE ? kNoIcmpHandle
                                          : reinterpret_cast<IcmpHandle>(handle);
  }

  std::uint32_t SendEcho(IcmpHandle handle, std::uint32_t address, void* replyArea,
                         std::uint32_t replySize, std::uint32_t timeoutMs) override {
    if (!Usable(handle)) return 0;
    return InstalledWin32Calls().IcmpSendEcho(reinterpret_cast<HANDLE>(handle), address,
                                              nullptr, 0, nullptr, replyArea, replySize,
                                              timeoutMs);
  }

  bool Close(IcmpHandle handle) override {
    return Usable(handle) &&
           InstalledWin32Calls().IcmpCloseHandle(reinterpret_cast<HANDLE>(handle)) != FALSE;
  }

  ErrorCode LastError() override {
    return static_cast<ErrorCode>(InstalledWin32Calls().GetLastError());
  }

 private:
  // A handle that IcmpCreateFile did not give never reaches the system: Wine's ICMP calls
  // take INVALID_HANDLE_VALUE for an address and crash. The call fails as Windows fails
  // one on a handle that is not open (as the POSIX backend does too), unless the ICMP
  // functions could not be loaded at all: then the loader's code stays, for PingHost to
  // report why.
  [[nodiscard]] static bool Usable(IcmpHandle handle) {
    if (handle != kNoIcmpHandle) return true;
    if (!IsLoadFailure(InstalledWin32Calls().GetLastError()))
      InstalledWin32Calls().SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
};

constinit Win32IcmpApi api;  // not a function's static: see system_win32.cpp

}  // namespace

IcmpApi& Win32Icmp() { return api; }

}  // namespace zepra::platform::win32
