// The seam itself: installing a fake, restoring the real backend, the real system calls.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#if !defined(_WIN32)
#include <stdlib.h>
#endif

#include "platform/platform.h"
#include "tests/support/fake_system.h"

namespace zepra::testing {
namespace {

TEST(PlatformSeam, ScopedPlatformInstallsAndRestores) {
  platform::SystemApi* real = &platform::System();
  FakeCalls calls;
  FakeSystem fake(calls);
  {
    platform::ScopedPlatform scoped({.system = &fake});
    EXPECT_EQ(&platform::System(), &fake);
    platform::System().Sleep(15000);  // the fake records the wait and returns at once
    platform::System().ShowMessageBox(nullptr, "COM3", "Port Open Error in DLL",
                                      platform::kMessageBoxOk);
  }
  EXPECT_EQ(&platform::System(), real);
  ASSERT_EQ(fake.sleeps, std::vector<std::uint32_t>{15000});
  ASSERT_EQ(fake.messageBoxes.size(), 1u);
  EXPECT_EQ(fake.messageBoxes[0].caption, "Port Open Error in DLL");
  EXPECT_EQ(calls.Names(), (std::vector<std::string>{"System.Sleep", "System.ShowMessageBox"}));
}

TEST(PlatformSeam, RealSleepWaitsAtLeastTheTimeAsked) {
  const auto start = std::chrono::steady_clock::now();
  platform::System().Sleep(100);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(PlatformSeam, RealClockIsMonotonicAndCountsMilliseconds) {
  const std::uint64_t before = platform::System().NowMs();
  platform::System().Sleep(50);
  const std::uint64_t after = platform::System().NowMs();
  EXPECT_GE(after - before, 50u);
  EXPECT_LT(after - before, 5000u);
}

TEST(PlatformSeam, FakeClockMovesOnlyWithSleepsAndTheTest) {
  FakeCalls calls;
  FakeSystem fake(calls);
  const std::uint64_t start = fake.NowMs();
  EXPECT_EQ(fake.NowMs(), start);
  fake.Sleep(500);
  fake.Advance(15000);
  EXPECT_EQ(fake.NowMs(), start + 15500);
}

#if !defined(_WIN32)
// The POSIX backend has no windows: a message box is one line on standard error, caption
// then text, answered at once with IDOK; debug text stays quiet unless ZEPRA_DEBUG is set.
TEST(PlatformSeam, PosixMessageBoxIsOneLineOnStandardError) {
  unsetenv("ZEPRA_DEBUG");
  ::testing::internal::CaptureStderr();
  const int answer = platform::System().ShowMessageBox(nullptr, "<CE-8>", "COM3 Error",
                                                       platform::kMessageBoxOk);
  platform::System().DebugText("IO Pending");
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(written, "COM3 Error: <CE-8>\n");
}
#endif

TEST(FakeCalls, FailsTheNumberedCallAndTheNamedOnes) {
  FakeCalls calls;
  calls.FailCallNumber(2);
  calls.FailNamed("Sockets.Send", 1, 1);
  EXPECT_FALSE(calls.Record("Sockets.Send"));
  EXPECT_TRUE(calls.Record("Sockets.Close"));  // call number 2
  EXPECT_TRUE(calls.Record("Sockets.Send"));   // second send: the named fault
  EXPECT_FALSE(calls.Record("Sockets.Send"));
  EXPECT_TRUE(calls.plannedFaultHit());
  EXPECT_EQ(calls.Count("Sockets.Send"), 3);
}

TEST(FakeCalls, SweepStopsAtTheFirstRunWithoutAFault) {
  std::vector<int> failed;
  const int runs = SweepFaults([&](FakeCalls& calls, int number) {
    failed.push_back(number);
    for (int i = 0; i < 3; ++i) calls.Record("System.Sleep");
  });
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(failed, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace zepra::testing
