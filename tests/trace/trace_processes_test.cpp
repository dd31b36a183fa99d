// Two processes tracing into one file at once: every line whole, none lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include <future>

#include "tests/tools/windows_process.h"
#else
#include <unistd.h>

#include "tests/support/spawned_program.h"
#endif

namespace {

// Passed to each appender as its only argument and compared at the end with that process's line
// count, so a full run leaves 600 lines in the file.
constexpr int kCallsPerProcess = 300;
constexpr auto kLimit = std::chrono::seconds(120);

#if defined(_WIN32)
using zepra::tools::testing::ProgramRun;

// Runs trace_appender beside this test with ZEPRA_TRACE=tracePath added to the environment.
ProgramRun RunAppender(const std::string& tracePath) {
  const auto limitMs = std::chrono::duration_cast<std::chrono::milliseconds>(kLimit).count();
  return zepra::tools::testing::RunBesideTest(
      "trace_appender.exe", {std::to_string(kCallsPerProcess)}, static_cast<int>(limitMs),
      {"ZEPRA_TRACE=" + tracePath});
}

bool Started(const ProgramRun& run) { return run.processId != 0; }
long Id(const ProgramRun& run) { return static_cast<long>(run.processId); }
#else
pid_t StartAppender(const std::string& tracePath) {
  return zepra::testing::SpawnProgram(ZEPRA_TRACE_APPENDER, {std::to_string(kCallsPerProcess)},
                                      {"ZEPRA_TRACE=" + tracePath});
}

int Finish(pid_t pid) {
  return zepra::testing::FinishProgram(
      pid, std::chrono::duration_cast<std::chrono::milliseconds>(kLimit));
}

bool Started(pid_t pid) { return pid > 0; }
long Id(pid_t pid) { return static_cast<long>(pid); }
#endif

long OwnPid() {
#if defined(_WIN32)
  return static_cast<long>(::GetCurrentProcessId());
#else
  return static_cast<long>(::getpid());
#endif
}

// "2026-01-05 14:03:22.117 [4242/4243] " and the rest: the process, or -1 when the head is
// not whole.
long ProcessOf(const std::string& line, std::string* rest) {
  // The size check comes first, as it makes the fixed positions safe to read. In the sample above,
  // position 4 is the first dash, 10 the space before the time, 19 the dot, 24 the bracket, and
  // the process id starts at 25.
  if (line.size() < 26 || line[4] != '-' || line[10] != ' ' || line[19] != '.' ||
      line[23] != ' ' || line[24] != '[') {
    return -1;
  }
  const std::size_t slash = line.find('/', 25);
  const std::size_t close = line.find("] ", 25);
  // A slash after the bracket belongs to the text of the call, not to the pair of ids, so such a
  // head is refused too.
  if (slash == std::string::npos || close == std::string::npos || slash > close) return -1;
  *rest = line.substr(close + 2);
  // In the sample the slash is at 29, so four characters from 25 give 4242.
  return std::stol(line.substr(25, slash - 25));
}

TEST(TraceProcesses, TwoAppendingAtOnceGiveWholeLines) {
  const std::string path =
      ::testing::TempDir() + "zepra_trace_processes_" + std::to_string(OwnPid()) + ".log";
  std::remove(path.c_str());
#if defined(_WIN32)
  // Each run waits for its process to end (or stops it at the limit), both at once.
  std::future<ProgramRun> firstRun = std::async(std::launch::async, RunAppender, path);
  // With std::launch::async each run has its own thread; a deferred one would start only at get(),
  // after the first had ended, and the two would never write together.
  std::future<ProgramRun> secondRun = std::async(std::launch::async, RunAppender, path);
  const ProgramRun first = firstRun.get();
  const ProgramRun second = secondRun.get();
  ASSERT_TRUE(Started(first));
  ASSERT_TRUE(Started(second));
  const long firstId = Id(first), secondId = Id(second);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
#else
  const pid_t first = StartAppender(path);
  const pid_t second = StartAppender(path);
  // The assertions below return from the test at once, so a child that did start has to be waited
  // for here.
  if (!Started(first) || !Started(second)) {  // leave no child running
    if (Started(first)) Finish(first);
    if (Started(second)) Finish(second);
  }
  ASSERT_TRUE(Started(first));
  ASSERT_TRUE(Started(second));
  const long firstId = Id(first), secondId = Id(second);
  EXPECT_EQ(Finish(first), 0);
  EXPECT_EQ(Finish(second), 0);
#endif

  std::ifstream in(path, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  in.close();
  // Removed before the checks, since a failed ASSERT leaves the test and would leave the file
  // behind.
  std::remove(path.c_str());
  std::string data;
  // Four characters each, a backslash and xFF, so the data alone takes 8000 characters of every
  // line.
  for (int i = 0; i < 2000; ++i) data += "\\xFF";
  const std::string expected =
      "call Check_CRC(high=0x00, low=0x00, data=\"" + data + "\", length=2000) returned -1";
  std::map<long, int> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "the last line has no end";
    const std::string line = text.substr(at, end - at);
    std::string rest;
    const long process = ProcessOf(line, &rest);
    // The -1 of a broken head matches neither process, so the test stops here before using a rest
    // that was not set.
    ASSERT_TRUE(process == firstId || process == secondId) << line.substr(0, 80);
    ASSERT_EQ(rest, expected) << "a line of " << line.size() << " bytes is not whole";
    ++lines[process];
    at = end + 1;
  }
  // A process without a single line counts as 0 here, so an empty file, which skips the loop,
  // still fails.
  EXPECT_EQ(lines[firstId], kCallsPerProcess);
  EXPECT_EQ(lines[secondId], kCallsPerProcess);
}

}  // namespace
