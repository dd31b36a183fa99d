// The input files of the tools are bounded: a transcript to replay, a scenario or a script
// of replies is read from a regular file of a bounded size and parsed without throwing; a
// damaged or cut-off entry is refused with its line, never dropped in silence.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/tools/running_host.h"
#include "tools/common/input_file.h"
#include "tools/zepra_host/host_options.h"
#include "tools/zepra_host/replay.h"

#if !defined(_WIN32)
#include <sys/stat.h>

#include "tools/zepra_terminal/terminal_options.h"
#endif

namespace zepra::tools::testing {
namespace {

const std::string kDumpLine =
    "  00000000  30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  |0123456789ABCDEF|";

TEST(ReplayInput, DamagedEntriesAreRefusedWithTheirLine) {
  const struct {
    const char* what;
    std::string transcript;
    const char* error;  // "" : read
  } cases[] = {
      {"a check longer than its message",
       "{\"session\":\"approval#1\",\"direction\":\"library -> host\",\"hex\":\"41\","
       "\"check\":\"AABBCCDD\"}\n",
       "t:1: not a whole transcript entry"},
      {"a count of check bytes that is no number",
       "{\"session\":\"framed#1\",\"direction\":\"host -> library\",\"hex\":\"4142\","
       "\"check_bytes\":\"x\"}\n",
       "t:1: not a whole transcript entry"},
      {"a repeated dump line to a far offset",
       "[2026-01-05 14:03:22.117] approval#1  host -> library  4294967280 bytes\n" + kDumpLine +
           "\n  *\n  fffffff0\n  text: x\n",
       "t:1: a message whose dump or check is cut off or damaged"},
      {"a transcript cut off in the middle of a dump",
       "[2026-01-05 14:03:22.117] approval#1  host -> library  17 bytes\n" + kDumpLine + "\n",
       "t:1: a message whose dump or check is cut off or damaged"},
      {"a dump shorter than its heading",
       "[2026-01-05 14:03:22.117] approval#1  host -> library  17 bytes\n" + kDumpLine +
           "\n  00000010\n  text: 0123456789ABCDEF\n",
       "t:1: a message whose dump or check is cut off or damaged"},
      {"a whole entry",
       "[2026-01-05 14:03:22.117] approval#1  host -> library  16 bytes\n" + kDumpLine +
           "\n  00000010\n  text: 0123456789ABCDEF\n",
       ""},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto sessions = host::ParseRecording(c.transcript, "t", error);
    EXPECT_EQ(sessions.has_value(), c.error[0] == '\0') << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// A masked frame's entry holds no check bytes: the replay makes them for the masked body.
TEST(ReplayInput, AMaskedFrameWithItsCheckWithheld) {
  const std::string transcript =
      "[2026-01-05 14:03:22.117] framed#1  host -> library  6 bytes, card data masked\n"
      "  00000000  02 2a 2a 03                                       |.**.|\n"
      "  00000004\n"
      "  text: <STX>**<ETX>  check matches (not shown)\n";
  std::string error;
  const auto sessions = host::ParseRecording(transcript, "t", error);
  ASSERT_TRUE(sessions) << error;
  const host::RecordedMessage& message = sessions->at(0).messages.at(0);
  EXPECT_EQ(message.bytes, "\x02**\x03");
  EXPECT_EQ(message.checkBytes, 2u);
  EXPECT_EQ(message.withheldCheck, 2u);
  EXPECT_TRUE(message.checkMatched);
}

TEST(ToolInputs, OnlyRegularFilesOfABoundedSize) {
  const std::string folder = MakeTemporaryFolder();
  const std::string large = folder + "/large.txt";
  std::ofstream(large) << std::string(kLongestSettingsFile + 1, '#');
  std::string text;
  std::string error;
  EXPECT_FALSE(ReadInputFile(large, kLongestSettingsFile, "the scenario", text, error));
  EXPECT_EQ(error, "cannot read the scenario " + large + ": larger than 1024 KiB");
  EXPECT_FALSE(ReadInputFile(folder, kLongestSettingsFile, "the scenario", text, error));
  EXPECT_EQ(error, "cannot read the scenario " + folder + ": not a regular file");
#if !defined(_WIN32)
  // A device that never ends and a FIFO with no writer: refused at once, for every tool.
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    host::HostOptions hostOptions;
    host::HostRequest hostRequest = host::HostRequest::kRun;
    EXPECT_FALSE(host::ParseHostArguments({"--approval-port", "0", "--scenario", path},
                                          hostOptions, hostRequest, error));
    EXPECT_EQ(error, "cannot read the scenario " + path + ": not a regular file");
    EXPECT_FALSE(host::LoadRecording(path, error));
    EXPECT_EQ(error, "cannot read the transcript " + path + ": not a regular file");
    for (const char* option : {"--scenario", "--script"}) {
      terminal::TerminalOptions terminalOptions;
      terminal::TerminalRequest terminalRequest = terminal::TerminalRequest::kRun;
      EXPECT_FALSE(terminal::ParseTerminalArguments({option, path}, terminalOptions,
                                                    terminalRequest, error));
      EXPECT_NE(error.find(path + ": not a regular file"), std::string::npos) << error;
    }
  }
#endif
}

#if !defined(_WIN32)
// A transcript on a FIFO without a reader is refused at once; on a full disk every entry is
// counted as lost, none hangs.
TEST(TranscriptOutput, NeverWaitsAndCountsWhatIsLost) {
  const std::string fifo = MakeTemporaryFolder() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  EXPECT_EQ(OpenTranscriptOutput(fifo, error), nullptr);
  EXPECT_EQ(error, "a FIFO with no reader");
  std::FILE* full = OpenTranscriptOutput("/dev/full", error);
  ASSERT_NE(full, nullptr) << error;
  {
    Transcript transcript(full);
    transcript.Note("approval#1", "connection from 127.0.0.1:9");
    transcript.Message("approval#1", "library -> host", "1200 REQUEST");
    EXPECT_EQ(transcript.lost(), 2u);
  }
  std::fclose(full);
}
#endif

}  // namespace
}  // namespace zepra::tools::testing
