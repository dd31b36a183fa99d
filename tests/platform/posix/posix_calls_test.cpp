// The POSIX backend's table of system calls, and the test harness that faults it.
#include "platform/posix/posix_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "tests/support/posix_faults.h"

namespace zepra::testing {
namespace {

TEST(PosixCalls, HarnessFailsTheNumberedCallAndRestoresTheRealTable) {
  const int before = OpenDescriptorCount();
  {
    PosixFaults faults;
    faults.FailNth({"open"}, 2, EIO);
    const platform::FileHandle first = platform::Files().OpenForReading("/proc/self/status");
    const platform::FileHandle second = platform::Files().OpenForReading("/proc/self/status");
    EXPECT_NE(first, platform::kNoFile);
    EXPECT_EQ(second, platform::kNoFile);
    EXPECT_TRUE(faults.plannedFaultHit());
    platform::Files().Close(first);
    EXPECT_EQ(faults.Calls().front(), "open");
  }
  EXPECT_EQ(platform::posix::InstalledPosixCalls().read, platform::posix::RealCalls().read);
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(PosixCalls, SweepFailsEachCallOfTheNamesUntilARunMeetsNone) {
  std::vector<std::pair<int, int>> runs;
  const int faulted = SweepPosixFaults({"fstat"}, {EINTR, EIO}, [&](int error, int number) {
    runs.emplace_back(error, number);
    const platform::FileHandle file = platform::Files().OpenForReading("/proc/self/status");
    if (file != platform::kNoFile) platform::Files().Close(file);
  });
  // One fstat per open: each error fails it once, then a run meets no fault.
  EXPECT_EQ(faulted, 2);
  EXPECT_EQ(runs,
            (std::vector<std::pair<int, int>>{{EINTR, 1}, {EINTR, 2}, {EIO, 1}, {EIO, 2}}));
}

}  // namespace
}  // namespace zepra::testing
