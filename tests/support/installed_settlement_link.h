// The settlement link of the platform installed now (a test's fakes, or the real backends),
// as the settlement exports build theirs.
#pragma once

#include "edi/settlement_link.h"
#include "exports/platform_host_link.h"
#include "platform/platform.h"

namespace zepra::testing {

inline edi::SettlementLink InstalledSettlementLink() {
  return {exports::PlatformHostLink(), platform::Files()};
}

}  // namespace zepra::testing
