// The library's terminal messages against the terminal simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "tools/common/korean_text.h"
#include "tools/zepra_terminal/terminal_simulator.h"
#include "zepra.h"

namespace zepra::tools::terminal {
namespace {

constexpr int kPort = 3;

TEST(TerminalWithLibrary, MessageOutReplyInBothAcknowledged) {
  std::string error;
  auto line = TerminalLine::OpenPseudoTerminal(error);
  ASSERT_TRUE(line) << error;
  std::FILE* log = std::tmpfile();
  Transcript transcript(log, KoreanCode::kJohab);
  TerminalScript script;
  script.replies = {"승인 0000"};
  TerminalSimulator simulator(*line, script, transcript);
  std::atomic<bool> stop{false};
  std::thread thread([&] { simulator.Run(stop); });

  ::setenv("ZEPRA_COM3", line->devicePath().c_str(), 1);
  ASSERT_NE(OpenConnection(nullptr, kPort, 9600, 8, "N", "1"), 0);
  const std::string message = "\x02" + *Utf8ToKorean("가맹점 A", KoreanCode::kCp949) + "\x03";
  EXPECT_EQ(VBWriteCommBlock(nullptr, message.data(), static_cast<int>(message.size()), kPort),
            1);
  char target[1024] = {};
  const int count = VBReadComm(nullptr, kPort, target);
  // The terminal's ACK comes first, then its reply, converted back to code page 949.
  const std::string expected =
      "\x06\x02" + *Utf8ToKorean("승인 0000", KoreanCode::kCp949) + "\x03";
  ASSERT_EQ(count, static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(target, static_cast<std::size_t>(count)), expected);
  CloseConnection(nullptr, kPort);
  ::unsetenv("ZEPRA_COM3");

  // The library's ACK for the reply reaches the terminal 100 ms after the read.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  stop.store(true);
  thread.join();
  std::fflush(log);
  std::rewind(log);
  std::string text;
  char chunk[1024];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, log)) > 0) text.append(chunk, got);
  std::fclose(log);
  EXPECT_NE(text.find("text: <STX>가맹점 A<ETX>"), std::string::npos) << text;
  EXPECT_NE(text.find("LRC matches"), std::string::npos) << text;
  EXPECT_NE(text.find("library -> terminal (acknowledges)"), std::string::npos) << text;
}

}  // namespace
}  // namespace zepra::tools::terminal
