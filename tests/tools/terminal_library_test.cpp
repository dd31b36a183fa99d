// The library's terminal messages against the terminal simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "tests/tools/running_terminal.h"
#include "tools/common/korean_text.h"
#include "zepra.h"

namespace zepra::tools::terminal {
namespace {

constexpr int kPort = 3;

TEST(TerminalWithLibrary, MessageOutReplyInBothAcknowledged) {
  TerminalScript script;
  script.replies = {"승인 0000"};
  testing::RunningTerminal terminal(script);
  ASSERT_TRUE(terminal.ok()) << terminal.error();

  ::setenv("ZEPRA_COM3", terminal.devicePath().c_str(), 1);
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

  // The close purges what the terminal has not read yet: let it take the library's ACK
  // first (at most 2 s).
  std::string text;
  for (int wait = 0; wait < 100 && text.find("(acknowledges)") == std::string::npos; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    text = terminal.TranscriptText();
  }
  CloseConnection(nullptr, kPort);
  ::unsetenv("ZEPRA_COM3");
  terminal.Stop();
  text = terminal.TranscriptText();
  EXPECT_NE(text.find("text: <STX>가맹점 A<ETX>"), std::string::npos) << text;
  EXPECT_NE(text.find("LRC matches"), std::string::npos) << text;
  EXPECT_NE(text.find("library -> terminal (acknowledges)"), std::string::npos) << text;
}

}  // namespace
}  // namespace zepra::tools::terminal
