// The soak test: 20,000 exported calls, successes mixed with every failure that ends at
// once, against the loopback hosts and (a few) a pseudo-terminal; afterwards the process
// holds exactly the descriptors it held before, and its resident memory is where it was
// after the warm-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/soak/soak_cases.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/posix_faults.h"

namespace zepra::soak {
namespace {

constexpr int kCalls = 20'000;
constexpr int kWarmUpCalls = 2'000;
constexpr int kTerminalEvery = 150;  // rounds between terminal conversations, 0.2 s each

// Resident memory may still move a little after the warm-up without any leak: glibc keeps
// freed blocks in its arenas, and the loopback peers' threads take arenas and stacks of
// their own as they come and go. 512 KiB holds that (a few KiB in practice) and is less
// than a leak of 64 bytes per host exchange adds over the 8,000 after the warm-up.
constexpr long kResidentSlackBytes = 512L << 10;

long ResidentBytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

TEST(Soak, TwentyThousandCallsLeaveDescriptorsAndMemoryFlat) {
  // The refusing port's socket is held from the first call on: count it first.
  testing::LoopbackPeer::RefusingPort();
  const int descriptorsBefore = testing::OpenDescriptorCount();
  ASSERT_GT(descriptorsBefore, 0);

  const std::string directory = ::testing::TempDir();
  std::vector<SoakCase> cases = HostCases(directory);
  for (auto& local : LocalCases()) cases.push_back(std::move(local));
  const SoakCase terminal = TerminalCase();

  int calls = 0;
  long residentAfterWarmUp = 0;
  for (int round = 0; calls < kCalls; ++round) {
    const bool withTerminal = round % kTerminalEvery == 0;
    for (const SoakCase& c : cases) {
      ASSERT_TRUE(c.run()) << c.name << ", round " << round;
      calls += c.calls;
    }
    if (withTerminal) {
      ASSERT_TRUE(terminal.run()) << terminal.name << ", round " << round;
      calls += terminal.calls;
    }
    if (residentAfterWarmUp == 0 && calls >= kWarmUpCalls)
      residentAfterWarmUp = ResidentBytes();
  }
  RemoveHostFiles(directory);

  EXPECT_EQ(testing::OpenDescriptorCount(), descriptorsBefore);
  const long residentAtEnd = ResidentBytes();
  EXPECT_LE(residentAtEnd, residentAfterWarmUp + kResidentSlackBytes)
      << "resident memory after the warm-up " << residentAfterWarmUp << " bytes, at the end "
      << residentAtEnd;
  std::printf("soak: %d calls; resident after warm-up %ld KiB, at the end %ld KiB\n", calls,
              residentAfterWarmUp / 1024, residentAtEnd / 1024);
}

}  // namespace
}  // namespace zepra::soak
