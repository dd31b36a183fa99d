// The library's terminal messages against the terminal simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/tools/running_terminal.h"
#include "tools/common/korean_text.h"
#include "zepra.h"

namespace zepra::tools::terminal {
namespace {

// Drives the library's serial calls against a simulated terminal, first directly and then through
// a tap. The device path reaches the library through the environment variable ZEPRA_COM3, whose
// number must match this port, and it has to be set before OpenConnection. Text goes in and comes
// out in code page 949 while the line carries Johab. The terminal side runs on another thread, so
// a test stops it before judging the final transcript.
constexpr int kPort = 3;

TEST(TerminalWithLibrary, MessageOutReplyInBothAcknowledged) {
  TerminalScript script;
  script.replies = {"승인 0000"};
  testing::RunningTerminal terminal(script);
  ASSERT_TRUE(terminal.ok()) << terminal.error();

  ::setenv("ZEPRA_COM3", terminal.devicePath().c_str(), 1);
  ASSERT_NE(OpenConnection(nullptr, kPort, 9600, 8, "N", "1"), 0);
  // The message ends at ETX without a check byte. The "LRC matches" looked for in the transcript
  // shows that the library adds one.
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
  // One hundred rounds of 20 ms make the 2 s. Running out is not a failure here; the last check on
  // the transcript would report the missing ACK.
  for (int wait = 0; wait < 100 && text.find("(acknowledges)") == std::string::npos; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    text = terminal.TranscriptText();
  }
  CloseConnection(nullptr, kPort);
  ::unsetenv("ZEPRA_COM3");
  // Joins the thread first, so that no line is still being written when the transcript is read for
  // the checks.
  terminal.Stop();
  text = terminal.TranscriptText();
  EXPECT_NE(text.find("text: <STX>가맹점 A<ETX>"), std::string::npos) << text;
  EXPECT_NE(text.find("LRC matches"), std::string::npos) << text;
  EXPECT_NE(text.find("library -> terminal (acknowledges)"), std::string::npos) << text;
}

}  // namespace
}  // namespace zepra::tools::terminal

namespace zepra::tools::terminal {
namespace {

struct SerialOutcome {
  int written = 0;
  int count = 0;
  std::string target;
  std::string raw;  // what ReadCommBlock took after a raw write
  // Compares all four fields, so one check can show that the tapped exchange equals the direct
  // one.
  bool operator==(const SerialOutcome&) const = default;
};

// One message each way through VBWriteCommBlock and VBReadComm, then a raw block through
// WriteCommBlock whose answer ReadCommBlock collects (at most 3 s).
SerialOutcome ExchangeOn(const std::string& path) {
  SerialOutcome outcome;
  ::setenv("ZEPRA_COM3", path.c_str(), 1);
  // A failed open returns the zeroed outcome, which the check for written being 1 then reports.
  if (OpenConnection(nullptr, kPort, 9600, 8, "N", "1") == 0) return outcome;
  const std::string message = "\x02" + *Utf8ToKorean("가맹점 A", KoreanCode::kCp949) + "\x03";
  outcome.written =
      VBWriteCommBlock(nullptr, message.data(), static_cast<int>(message.size()), kPort);
  char target[1024] = {};
  outcome.count = VBReadComm(nullptr, kPort, target);
  // A negative count would become a huge size when cast, so it is raised to 0.
  outcome.target.assign(target, static_cast<std::size_t>(std::max(outcome.count, 0)));
  // The raw call sends the bytes as given, so the check byte is worked out here over the text and
  // ETX, without STX: 0x52 ^ 0x41 ^ 0x57 ^ 0x03 = 0x47.
  const std::string raw = "\x02RAW\x03" + std::string(1, 'R' ^ 'A' ^ 'W' ^ '\x03');
  WriteCommBlock(nullptr, raw.data(), static_cast<int>(raw.size()), kPort);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // A raw read may return nothing or part of the answer, so pieces are gathered until ETX appears.
  while (outcome.raw.find('\x03') == std::string::npos &&
         std::chrono::steady_clock::now() < limit) {
    char block[256] = {};
    const int got = ReadCommBlock(nullptr, block, sizeof block, kPort);
    outcome.raw.append(block, static_cast<std::size_t>(std::max(got, 0)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last ACK on its way
  CloseConnection(nullptr, kPort);
  ::unsetenv("ZEPRA_COM3");
  return outcome;
}

TEST(SerialTap, TheLibraryThroughTheTapGetsWhatItGetsDirectly) {
  TerminalScript script;
  // The first reply answers the converted message and the second answers the raw block.
  script.replies = {"승인 0000", "OK"};
  // Declared outside the scope so that it outlives the first terminal, which is stopped before the
  // second one starts from the first reply again.
  SerialOutcome direct;
  {
    testing::RunningTerminal terminal(script);
    ASSERT_TRUE(terminal.ok()) << terminal.error();
    direct = ExchangeOn(terminal.devicePath());
  }
  testing::RunningTerminal terminal(script);
  ASSERT_TRUE(terminal.ok()) << terminal.error();
  // Declared after the terminal and therefore destroyed before it, so the tap stops while the
  // device it relays to still exists.
  testing::RunningSerialTap tap(terminal.devicePath());
  ASSERT_TRUE(tap.ok()) << tap.error();
  const SerialOutcome tapped = ExchangeOn(tap.devicePath());
  tap.Stop();
  EXPECT_EQ(direct.written, 1);
  EXPECT_EQ(direct.target,
            "\x06\x02" + *Utf8ToKorean("승인 0000", KoreanCode::kCp949) + "\x03");
  EXPECT_EQ(direct.raw, "\x06\x02OK\x03");
  EXPECT_EQ(tapped, direct);

  const std::string text = tap.TranscriptText();
  EXPECT_NE(text.find("tap  library -> terminal  "), std::string::npos) << text;
  EXPECT_NE(text.find("text: <STX>가맹점 A<ETX>  check "), std::string::npos) << text;
  EXPECT_NE(text.find(" (matches)"), std::string::npos) << text;
  EXPECT_NE(text.find("text: <STX>승인 0000<ETX>"), std::string::npos) << text;
  // The terminal's ACK shows up as a chunk of its own, one byte 06 at offset 0, ahead of the
  // reply.
  EXPECT_NE(text.find("terminal -> library  1 byte\n  00000000  06"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace zepra::tools::terminal
