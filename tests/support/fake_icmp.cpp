// Fake of the seam's ICMP area.
#include "tests/support/fake_icmp.h"

#include <cstring>
#include <string>

namespace zepra::testing {

// Hands out one fixed handle and scripts a single echo on it. A failing call leaves its reason in
// threadError, while a success leaves the earlier code standing; SendEcho and Close log their
// arguments before judging them.
platform::IcmpHandle FakeIcmp::Open() {
  if (calls_.Record("Icmp.Open")) {
    threadError = kNoMemory;
    return platform::kNoIcmpHandle;
  }
  return kHandle;
}

std::uint32_t FakeIcmp::SendEcho(platform::IcmpHandle handle, std::uint32_t address,
                                 void* replyArea, std::uint32_t replySize,
                                 std::uint32_t timeoutMs) {
  const bool fault = calls_.Record("Icmp.SendEcho", "timeout=" + std::to_string(timeoutMs));
  echoes.push_back({handle, address, replySize, timeoutMs});
  // Tested before the planned fault, so a wrong handle reports its own code even then.
  if (handle != kHandle) {
    threadError = platform::kErrorInvalidHandle;
    return 0;
  }
  if (fault) {
    threadError = kGeneralFailure;
    return 0;
  }
  if (!answers) {
    threadError = kRequestTimedOut;
    return 0;
  }
  std::memset(replyArea, 0, replySize);  // the whole area must be writable
  // The address goes where an ICMP echo reply starts; the area must hold at least these four
  // bytes.
  std::memcpy(replyArea, &address, sizeof address);
  return 1;
}

bool FakeIcmp::Close(platform::IcmpHandle handle) {
  const bool fault = calls_.Record("Icmp.Close");
  closed.push_back(handle);
  if (handle != kHandle || fault) {
    threadError = platform::kErrorInvalidHandle;
    return false;
  }
  return true;
}

}  // namespace zepra::testing
