// A trace that cannot be written changes nothing: the same results, the same bytes in the
// caller's buffers, the same platform calls and codes as with no trace at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/trace/traced_platform.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

struct Outcome {
  std::vector<long long> results;
  std::vector<std::string> buffers;
  std::vector<std::string> platformCalls;
  std::vector<unsigned char> serialOutput;
  bool operator==(const Outcome&) const = default;
};

// Calls of every kind, among them failing ones, on a fresh fake platform.
Outcome RunCalls(const char* tracePath, bool diskFull = false, bool realOutput = false) {
  TracedPlatform platform(tracePath, realOutput);
  platform.output.diskFull = diskFull;
  Outcome outcome;
  auto keep = [&](long long result, const std::string& buffer) {
    outcome.results.push_back(result);
    outcome.buffers.push_back(buffer);
  };
  std::string buffer(1100, 'u');
  platform.sockets.PeerSends("REPLY 0000\x03");
  platform.sockets.PeerSends("\x04");
  keep(DataProcess("127.0.0.1", 9001, "1200 REQUEST", buffer.data()), buffer);
  keep(DataProcess("127.0.0.1", 9001, "1200 REQUEST", buffer.data()), buffer);  // time-out
  platform.calls.FailNamed("Sockets.Connect", 2);
  keep(wDataProcess("127.0.0.1", 9002,
                    "\x02"
                    "0200",
                    buffer.data()),
       buffer);
  platform.icmp.answers = false;
  platform.icmp.threadError = 1234;
  keep(PingHost(0x0100007F, 100), "");
  keep(OpenConnection(kWindow, 3, 9600, 8, "N", "1"), "");
  keep(VBWriteCommBlock(kWindow, "\x02\xB0\xA1\x03", 4, 3), "");
  platform.com3.input = {0x02, 0x88, 0x61, 0x03};
  keep(VBReadComm(kWindow, 3, buffer.data()), buffer);
  keep(VBReadComm(kWindow, 5, buffer.data()), buffer);  // never opened
  keep(CloseConnection(kWindow, 3), "");
  keep(EDIRecvDataProcess("127.0.0.1", 9003, "ZEPRA12345", "missing/received.dat",
                          "E..20261222", buffer.data()),
       buffer);
  const unsigned char high = 0x31, low = 0xC3;
  keep(Check_CRC(&high, &low, reinterpret_cast<const unsigned char*>("123456789"), 9), "");
  outcome.platformCalls = platform.calls.Names();
  outcome.serialOutput = platform.com3.output;
  if (!realOutput) {
    EXPECT_EQ(platform.output.paths.empty(), tracePath == nullptr);
  }
  if (diskFull) {
    EXPECT_TRUE(platform.output.appends.empty());
  }
  return outcome;
}

TEST(TraceFailures, AFullDiskChangesNoResult) {
  const Outcome untraced = RunCalls(nullptr);
  EXPECT_EQ(RunCalls(kTraceFile, true), untraced);
  EXPECT_EQ(RunCalls(kTraceFile), untraced);  // and neither does a trace that works
}

// The real trace output, beneath the fakes of every other area: a directory cannot be
// appended to; on Linux, /dev/full is a disk that is always full.
TEST(TraceFailures, AFileThatCannotBeWrittenChangesNoResult) {
  const Outcome untraced = RunCalls(nullptr);
  std::vector<std::string> paths = {::testing::TempDir()};
#if !defined(_WIN32)
  paths.emplace_back("/dev/full");
#endif
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(RunCalls(path.c_str(), false, true), untraced);
  }
}

// A trace that cannot be written is told once apart from the trace, and in the file by the
// first line that can be written again, with the lines lost meanwhile.
TEST(TraceFailures, ALostTraceIsToldOnceAndThenInTheFile) {
  TracedPlatform platform;
  platform.output.diskFull = true;
  std::string buffer(1100, 'u');
  const unsigned char high = 0x31, low = 0xC3;
  const auto* data = reinterpret_cast<const unsigned char*>("123456789");
  for (int call = 0; call < 3; ++call) EXPECT_EQ(Check_CRC(&high, &low, data, 9), 0);
  ASSERT_EQ(platform.output.troubles.size(), 1u);
  EXPECT_EQ(platform.output.troubles[0],
            "zepra: the trace file \"zepra-trace.log\" (ZEPRA_TRACE) cannot be written: error "
            "112 (ERROR_DISK_FULL); its lines are lost until it can be, and the library's "
            "results stay as they are\n");

  platform.output.diskFull = false;
  EXPECT_EQ(Check_CRC(&high, &low, data, 9), 0);
  platform.output.diskFull = true;
  EXPECT_EQ(Check_CRC(&high, &low, data, 9), 0);  // lost again: not told a second time
  EXPECT_EQ(platform.output.troubles.size(), 1u);
  ASSERT_EQ(platform.output.appends.size(), 2u);
  EXPECT_EQ(platform.output.appends[0],
            "2026-01-05 14:03:22.117 [4242/4243] the trace file could not be written from "
            "2026-01-05 14:03:22.117 on (error 112 (ERROR_DISK_FULL)): 3 lines lost\n");
  EXPECT_EQ(platform.output.appends[1].find("call Check_CRC("), 36u)
      << platform.output.appends[1];
}

#if !defined(_WIN32)
// The real output: the report goes to standard error, with the errno behind the code.
TEST(TraceFailures, AFolderThatIsNotThereIsToldOnStandardError) {
  const std::string path = ::testing::TempDir() + "zepra-no-such-folder/trace.log";
  const Outcome untraced = RunCalls(nullptr);
  ::testing::internal::CaptureStderr();
  const Outcome traced = RunCalls(path.c_str(), false, true);
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(traced, untraced);
  EXPECT_EQ(told, "zepra: the trace file \"" + path +
                      "\" (ZEPRA_TRACE) cannot be written: error 2 (ERROR_FILE_NOT_FOUND), "
                      "system error 2 (ENOENT); its lines are lost until it can be, and the "
                      "library's results stay as they are\n");
}
#endif

}  // namespace
}  // namespace zepra::testing
