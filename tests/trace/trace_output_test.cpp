// The real trace output of this build: one append per call, the file created when missing
// and kept open from one append to the next (opened anew when it has been moved away,
// removed, or its write fails), and the thread's error code (errno, GetLastError) left as
// it was, whether the append works or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/posix_faults.h"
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

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TempPath(const char* name) {
  return ::testing::TempDir() + name + std::to_string(Pid()) + ".log";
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

  output.CloseFile();
  EXPECT_EQ(ThreadError(), kMarker);
  EXPECT_EQ(FileText(path), "one\ntwo\n");
  std::remove(path.c_str());
}

// The file stays open: a rotation that moves it away takes the lines that follow with it
// until the next check, which finds a new file at the path (or the path empty) and opens
// the file there.
TEST(TraceOutputBackend, KeepsItsFileUntilACheckFindsItMovedOrRemoved) {
  TraceOutputApi& output = *DefaultPlatform().traceOutput;
  const std::string path = TempPath("zepra_trace_rotation_");
  const std::string rotated = path + ".1";
  std::remove(path.c_str());
  std::remove(rotated.c_str());
  ErrorCode failure = kErrorSuccess;
  ASSERT_TRUE(output.AppendOnce(path.c_str(), "one\n", 4, failure));
  ASSERT_EQ(std::rename(path.c_str(), rotated.c_str()), 0);
  EXPECT_TRUE(output.AppendOnce(path.c_str(), "two\n", 4, failure));  // no check: kept
  output.CheckFileAtNextAppend();
  EXPECT_TRUE(output.AppendOnce(path.c_str(), "three\n", 6, failure));
  EXPECT_EQ(FileText(rotated), "one\ntwo\n");
  EXPECT_EQ(FileText(path), "three\n");
  output.CheckFileAtNextAppend();  // the same file: it stays
  EXPECT_TRUE(output.AppendOnce(path.c_str(), "four\n", 5, failure));

  output.CloseFile();
  EXPECT_EQ(FileText(path), "three\nfour\n");
#if !defined(_WIN32)
  // Removed while open. (Windows keeps the name of a file removed while open until its
  // last handle goes, and Wine does not say that it is being removed: rotations there
  // move the file away, which the check follows.)
  std::remove(path.c_str());
  EXPECT_TRUE(output.AppendOnce(path.c_str(), "five\n", 5, failure));
  std::remove(path.c_str());
  output.CheckFileAtNextAppend();
  EXPECT_TRUE(output.AppendOnce(path.c_str(), "six\n", 4, failure));
  output.CloseFile();
  EXPECT_EQ(FileText(path), "six\n");
#endif
  std::remove(path.c_str());
  std::remove(rotated.c_str());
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
// A write that fails on the descriptor kept from before is made once more on a new one, so
// that a descriptor gone stale loses no line; one that fails on a new descriptor is lost.
TEST(TraceOutputBackend, AFailedWriteIsMadeOnceMoreOnANewDescriptor) {
  TraceOutputApi& output = *DefaultPlatform().traceOutput;
  const std::string path = TempPath("zepra_trace_stale_");
  std::remove(path.c_str());
  ErrorCode failure = kErrorSuccess;
  {
    testing::PosixFaults faults;
    ASSERT_TRUE(output.AppendOnce(path.c_str(), "one\n", 4, failure));
    faults.FailNth({"write"}, 1, EIO);  // counted from here
    EXPECT_TRUE(output.AppendOnce(path.c_str(), "two\n", 4, failure));
    EXPECT_EQ(faults.Calls({"open", "write", "close"}),
              (std::vector<std::string>{"open", "write", "write", "close", "open", "write"}));
  }
  output.CloseFile();
  {
    testing::PosixFaults faults;
    faults.FailNth({"write"}, 1, ENOSPC);
    EXPECT_FALSE(output.AppendOnce(path.c_str(), "lost\n", 5, failure));
    EXPECT_EQ(failure, kErrorDiskFull);
    EXPECT_EQ(faults.Calls({"open", "write", "close"}),
              (std::vector<std::string>{"open", "write", "close"}));
  }
  EXPECT_TRUE(output.AppendOnce(path.c_str(), "three\n", 6, failure));
  output.CloseFile();
  EXPECT_EQ(FileText(path), "one\ntwo\nthree\n");
  std::remove(path.c_str());
}

// The ids that head each line are the caller's: kept per thread, and asked again in the
// child of a fork, whose one thread came from the parent with the parent's ids.
TEST(TraceOutputBackend, IdsAreTheCallersAlsoAfterAFork) {
  TraceOutputApi& output = *DefaultPlatform().traceOutput;
  ASSERT_EQ(output.ProcessId(), static_cast<std::uint32_t>(::getpid()));
  ASSERT_EQ(output.ThreadId(), static_cast<std::uint32_t>(::gettid()));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool own = output.ProcessId() == static_cast<std::uint32_t>(::getpid()) &&
                     output.ThreadId() == static_cast<std::uint32_t>(::gettid());
    ::_exit(own ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child's ids were its parent's";
}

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
  output.CloseFile();
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\n");
  in.close();
  std::remove(link.c_str());
  std::remove(target.c_str());
}
#endif

}  // namespace
}  // namespace zepra::platform
