// The terminal simulator on a pseudo-terminal: LRC check, ACK, Johab reply, decoded log.
#include "tools/zepra_terminal/terminal_simulator.h"

#include <gtest/gtest.h>

#include "tests/tools/running_terminal.h"
#include "tools/common/korean_text.h"
#include "tools/common/terminal_line.h"
#include "tools/zepra_terminal/terminal_options.h"

namespace zepra::tools::terminal {
namespace {

// The library's side of the line: the slave of the pseudo-terminal, opened again, raw.
class LibrarySide {
 public:
  // error_ is declared before line_, so it already exists when OpenDevice writes to it. A
  // constructor cannot use ASSERT_TRUE, so a failed open is recorded and Write and Read cope with
  // an empty line.
  explicit LibrarySide(const std::string& path)
      : line_(TerminalLine::OpenDevice(path, 9600, error_)) {
    EXPECT_TRUE(line_) << error_;
  }
  void Write(const std::string& bytes) { EXPECT_TRUE(line_ && line_->Write(bytes)); }
  // Up to `count` bytes; stops early when nothing comes for `quietMs`.
  std::string Read(std::size_t count, int quietMs = 3000) {
    // Without a line this returns an empty string, so the caller's comparison fails instead of the
    // test crashing.
    return line_ ? line_->ReadUntilQuiet(quietMs, count) : std::string();
  }

 private:
  std::string error_;
  std::optional<TerminalLine> line_;
};

TEST(TerminalSimulator, ChecksAcknowledgesAndRepliesInJohab) {
  TerminalScript script;
  script.replies = {"승인 OK"};
  testing::RunningTerminal terminal(script);
  ASSERT_TRUE(terminal.ok()) << terminal.error();
  {
    // The scope closes the library's side before the terminal is stopped and its transcript is
    // read.
    LibrarySide library(terminal.devicePath());
    // 0x02 가 A ETX in Johab, with its LRC 0x88 ^ 0x61 ^ 0x41 ^ 0x03.
    library.Write(std::string("\x02\x88\x61"
                              "A\x03") +
                  static_cast<char>(0x88 ^ 0x61 ^ 0x41 ^ 0x03));
    const std::string expectedReply =
        "\x06\x02" + *Utf8ToKorean("승인 OK", KoreanCode::kJohab) + "\x03";
    // The reply ends at ETX: without the lrc setting the terminal sends no check byte.
    EXPECT_EQ(library.Read(expectedReply.size()), expectedReply);
    library.Write("\x06");  // the library acknowledges the reply
    library.Write(
        "\x02"
        "B\x03"
        "X");  // a wrong LRC
    // A wrong LRC is logged but still acknowledged and answered, and with a single reply in the
    // script that reply is repeated.
    EXPECT_EQ(library.Read(expectedReply.size()), expectedReply) << "the last reply again";
  }
  terminal.Stop();
  const std::string text = terminal.TranscriptText();
  // The check byte of the first message: 0x88 ^ 0x61 = 0xE9, then ^ 0x41 = 0xA8, then ^ 0x03 =
  // 0xAB.
  EXPECT_NE(text.find("text: <STX>가A<ETX>  check AB"), std::string::npos) << text;
  EXPECT_NE(text.find("LRC matches"), std::string::npos);
  EXPECT_NE(text.find("library -> terminal (acknowledges)"), std::string::npos);
  EXPECT_NE(text.find("text: <STX>승인 OK<ETX>"), std::string::npos);
  // For the second message the LRC should be 'B' ^ ETX, 0x42 ^ 0x03 = 0x41, but 'X' was sent.
  EXPECT_NE(text.find("LRC does not match: expected 41"), std::string::npos) << text;
}

TEST(TerminalSimulator, FaultsOfTheScenario) {
  // The literal is split because a hex escape takes every hex digit that follows: "\x02A" in one
  // piece would be the single byte 0x2A. The last byte is right, since 0x41 ^ 0x03 = 0x42, which
  // is 'B'.
  const std::string message =
      "\x02"
      "A\x03"
      "B";  // with its LRC 'A' ^ ETX
  const std::string reply =
      "\x02"
      "OK\x03";
  // 0x4F ^ 0x4B ^ 0x03 = 0x07, so the bad-lrc case expects the inverted byte 0xF8.
  const char lrc = static_cast<char>('O' ^ 'K' ^ 0x03);
  struct Case {
    const char* setting;
    const char* value;
    std::vector<std::string> answers;  // to the first, second ... message
  };
  // The settings with the value 1 act on a single message: nak and bad-lrc spoil the first answer
  // and leave the second normal, while drop-after allows one answer and then silence, the empty
  // string.
  const Case cases[] = {
      {"nak", "1", {"\x15", "\x06" + reply}},
      {"no-etx", "", {"\x06\x02OK"}},
      {"lrc", "", {"\x06" + reply + lrc}},
      {"bad-lrc", "1", {"\x06" + reply + static_cast<char>(~lrc), "\x06" + reply + lrc}},
      {"garbage", "3", {"\x06" + LineNoise(3) + reply}},
      {"drop-after", "1", {"\x06" + reply, ""}},
  };
  for (const auto& c : cases) {
    TerminalScript script;
    script.replies = {"OK"};
    std::string error;
    ASSERT_TRUE(ApplyTerminalSetting(script, c.setting, c.value, error)) << error;
    // A new terminal for each case, so counts used up by one fault cannot carry over to the next.
    testing::RunningTerminal terminal(script);
    ASSERT_TRUE(terminal.ok()) << terminal.error();
    LibrarySide library(terminal.devicePath());
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      library.Write(message);
      // One byte more than expected, to see that nothing follows.
      EXPECT_EQ(library.Read(c.answers[i].size() + 1, 500), c.answers[i])
          << c.setting << ", message " << i + 1;
      // Acknowledges whatever came, even a NAK or silence, before the next message is written.
      library.Write("\x06");
    }
  }
  // The noise must hold no control byte, or it could pass for part of a frame. The garbage case
  // above can call LineNoise(3) for its expected bytes because the noise is the same on every
  // call.
  EXPECT_EQ(LineNoise(3).find_first_of("\x02\x03\x06\x15\x11\x13"), std::string::npos);
}

TEST(TerminalOptions, MistakesAreNamed) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  const Case cases[] = {
      {{"--baud", "14400"}, "--baud 14400 baud cannot be set here; the rates are 50 75"},
      {{"--baud", "fast"}, "bad value \"fast\" for --baud: expected a rate in baud"},
      {{"--nak", "x"}, "bad value \"x\" for nak: expected a count"},
      {{"--frobnicate", "1"}, "unknown setting \"frobnicate\""},
      {{"--tap"}, "--tap needs a value: expected a device path"},
      {{"--device", "/dev/ttyS0", "--tap", "/dev/ttyS1"}, "give one of them"},
      {{"--transcript-format", "xml"}, "expected text or json"},
      {{"--pcap", "serial.pcapng"}, "--pcap is for the tap"},
      {{"--tap", "/dev/ttyS1", "--show-card-data"}, "--show-card-data is for the capture"},
  };
  for (const auto& c : cases) {
    TerminalOptions options;
    TerminalRequest request = TerminalRequest::kRun;
    std::string error;
    EXPECT_FALSE(ParseTerminalArguments(c.arguments, options, request, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  TerminalOptions options;
  TerminalRequest request = TerminalRequest::kRun;
  std::string error;
  ASSERT_TRUE(ParseTerminalArguments({"--baud", "115200", "--bad-lrc", "2", "--no-ack"},
                                     options, request, error))
      << error;
  EXPECT_EQ(options.baud, 115200);
  EXPECT_EQ(options.script.badLrcs, 2);
  EXPECT_FALSE(options.script.acknowledge);
}

}  // namespace
}  // namespace zepra::tools::terminal
