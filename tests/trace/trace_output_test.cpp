// The real trace output of this build: one append per call, the file created when missing,
// and the thread's error code (errno, GetLastError) left as it was, whether the append
// works or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

#include "platform/platform.h"

namespace zepra::platform {
namespace {

constexpr unsigned kMarker = 1234;

void SetThreadError(unsigned code) {
#if defined(_WIN32)
  ::SetLastError(code);
#else
  errno = static_cast<int>(code);
#endif
}

unsigned ThreadError() {
#if defined(_WIN32)
  return ::GetLastError();
#else
  return static_cast<unsigned>(errno);
#endif
}

long Pid() {
#if defined(_WIN32)
  return static_cast<long>(::GetCurrentProcessId());
#else
  return static_cast<long>(::getpid());
#endif
}

TEST(TraceOutputBackend, AppendsAndKeepsTheThreadsErrorCode) {
  TraceOutputApi& output = *DefaultPlatform().traceOutput;
  const std::string path =
      ::testing::TempDir() + "zepra_trace_output_" + std::to_string(Pid()) + ".log";
  std::remove(path.c_str());

  SetThreadError(kMarker);
  ErrorCode failure = kErrorSuccess;
  EXPECT_TRUE(output.AppendOnce(path.c_str(), "one\n", 4, failure));  // creates the file
  EXPECT_EQ(ThreadError(), kMarker);
  EXPECT_TRUE(output.AppendOnce(path.c_str(), "two\n", 4, failure));  // opens it as it is
  EXPECT_EQ(ThreadError(), kMarker);
  EXPECT_FALSE(output.AppendOnce(::testing::TempDir().c_str(), "x\n", 2, failure));  // a folder
  EXPECT_EQ(failure, kErrorAccessDenied);  // as Windows refuses a directory
  EXPECT_EQ(ThreadError(), kMarker);
  EXPECT_FALSE(output.AppendOnce((path + ".d/missing/trace.log").c_str(), "x\n", 2, failure));
#if defined(_WIN32)
  EXPECT_EQ(failure, kErrorPathNotFound);
#else
  EXPECT_EQ(failure, kErrorFileNotFound);  // ENOENT: POSIX does not tell the folder apart
#endif
  EXPECT_EQ(ThreadError(), kMarker);
  char value[64];
  EXPECT_FALSE(output.ReadEnvironment("ZEPRA_TRACE_OUTPUT_TEST_UNSET", value, sizeof value));
  EXPECT_EQ(ThreadError(), kMarker);
  output.LocalTime();
  EXPECT_EQ(ThreadError(), kMarker);

  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\ntwo\n");
  in.close();
  std::remove(path.c_str());
}

TEST(TraceOutputBackend, ReadsTheEnvironment) {
  TraceOutputApi& output = *DefaultPlatform().traceOutput;
#if defined(_WIN32)
  ::SetEnvironmentVariableW(L"ZEPRA_TRACE_OUTPUT_TEST", L"C:\\logs\\zepra.log");
  const std::string expected = "C:\\logs\\zepra.log";
#else
  ::setenv("ZEPRA_TRACE_OUTPUT_TEST", "/var/log/zepra.log", 1);
  const std::string expected = "/var/log/zepra.log";
#endif
  char value[64];
  ASSERT_TRUE(output.ReadEnvironment("ZEPRA_TRACE_OUTPUT_TEST", value, sizeof value));
  EXPECT_EQ(std::string(value), expected);
  char small[8];  // too short for the value: no trace file at all, not a cut one
  EXPECT_FALSE(output.ReadEnvironment("ZEPRA_TRACE_OUTPUT_TEST", small, sizeof small));
}

#if !defined(_WIN32)
// A trace file that is a symbolic link is followed, as the guide says: the lines go to the
// file it names.
TEST(TraceOutputBackend, FollowsASymbolicLink) {
  TraceOutputApi& output = *DefaultPlatform().traceOutput;
  const std::string base = ::testing::TempDir() + "zepra_trace_link_" + std::to_string(Pid());
  const std::string target = base + ".target";
  const std::string link = base + ".log";
  std::remove(target.c_str());
  std::remove(link.c_str());
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ErrorCode failure = kErrorSuccess;
  EXPECT_TRUE(output.AppendOnce(link.c_str(), "one\n", 4, failure));
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\n");
  in.close();
  std::remove(link.c_str());
  std::remove(target.c_str());
}
#endif

}  // namespace
}  // namespace zepra::platform
