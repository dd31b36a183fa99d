// Fake of the seam's ICMP area: a scripted echo and the thread's last-error code as the
// Windows ICMP interface leaves it, with a record of every call.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/icmp_api.h"
#include "tests/support/fake_calls.h"

namespace zepra::testing {

class FakeIcmp final : public platform::IcmpApi {
 public:
  static constexpr platform::ErrorCode kNoMemory = platform::kErrorNotEnoughMemory;
  static constexpr platform::ErrorCode kRequestTimedOut = platform::kIpRequestTimedOut;
  static constexpr platform::ErrorCode kGeneralFailure = platform::kIpGeneralFailure;

  explicit FakeIcmp(FakeCalls& calls) : calls_(calls) {}

  // ---- Script --------------------------------------------------------------------------
  bool answers = true;                  // whether the echo is answered
  platform::ErrorCode threadError = 0;  // the thread's last-error code, as calls leave it

  // ---- Record --------------------------------------------------------------------------
  struct Echo {
    platform::IcmpHandle handle;
    std::uint32_t address;
    std::uint32_t replySize;
    std::uint32_t timeoutMs;
  };
  std::vector<Echo> echoes;
  std::vector<platform::IcmpHandle> closed;

  platform::IcmpHandle Open() override;
  std::uint32_t SendEcho(platform::IcmpHandle handle, std::uint32_t address, void* replyArea,
                         std::uint32_t replySize, std::uint32_t timeoutMs) override;
  bool Close(platform::IcmpHandle handle) override;
  platform::ErrorCode LastError() override { return threadError; }

 private:
  static constexpr platform::IcmpHandle kHandle = 0x44;
  FakeCalls& calls_;
};

}  // namespace zepra::testing
