// What a Windows process holds, counted as Wine lets it be counted: the handles open (its
// GetProcessHandleCount answers 0, so each handle value is asked after in turn) and the
// private memory committed. For the tests that check that nothing piles up.
#pragma once

#include <windows.h>

namespace zepra::testing {

// Far more handle values than a leak of 10,000 would take.
inline int OpenHandleCount() {
  constexpr ULONG_PTR kHandleValuesScanned = 65536;
  int open = 0;
  for (ULONG_PTR value = 4; value < 4 * kHandleValuesScanned; value += 4) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
  }
  return open;
}

inline SIZE_T CommittedPrivateKib() {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION region{};
  const char* address = nullptr;
  while (::VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return total / 1024;
}

}  // namespace zepra::testing
