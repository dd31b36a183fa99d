// The terminal simulator on a pseudo-terminal: LRC check, ACK, Johab reply, decoded log.
#include "tools/zepra_terminal/terminal_simulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "tests/tools/running_terminal.h"
#include "tools/common/korean_text.h"

namespace zepra::tools::terminal {
namespace {

// The library's side of the line: the slave of the pseudo-terminal, raw.
class LibrarySide {
 public:
  explicit LibrarySide(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
    termios settings{};
    tcgetattr(fd_, &settings);
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
  }
  ~LibrarySide() { close(fd_); }
  void Write(const std::string& bytes) {
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Read(std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 3000) <= 0) break;
      char c;
      if (read(fd_, &c, 1) != 1) break;
      bytes.push_back(c);
    }
    return bytes;
  }

 private:
  int fd_;
};

TEST(TerminalSimulator, ChecksAcknowledgesAndRepliesInJohab) {
  TerminalScript script;
  script.replies = {"승인 OK"};
  testing::RunningTerminal terminal(script);
  ASSERT_TRUE(terminal.ok()) << terminal.error();
  {
    LibrarySide library(terminal.devicePath());
    // 0x02 가 A ETX in Johab, with its LRC 0x88 ^ 0x61 ^ 0x41 ^ 0x03.
    library.Write(std::string("\x02\x88\x61"
                              "A\x03") +
                  static_cast<char>(0x88 ^ 0x61 ^ 0x41 ^ 0x03));
    const std::string expectedReply =
        "\x06\x02" + *Utf8ToKorean("승인 OK", KoreanCode::kJohab) + "\x03";
    EXPECT_EQ(library.Read(expectedReply.size()), expectedReply);
    library.Write("\x06");  // the library acknowledges the reply
    library.Write(
        "\x02"
        "B\x03"
        "X");  // a wrong LRC
    EXPECT_EQ(library.Read(expectedReply.size()), expectedReply) << "the last reply again";
  }
  terminal.Stop();
  const std::string text = terminal.TranscriptText();
  EXPECT_NE(text.find("text: <STX>가A<ETX>  check AB"), std::string::npos) << text;
  EXPECT_NE(text.find("LRC matches"), std::string::npos);
  EXPECT_NE(text.find("library -> terminal (acknowledges)"), std::string::npos);
  EXPECT_NE(text.find("text: <STX>승인 OK<ETX>"), std::string::npos);
  EXPECT_NE(text.find("LRC does not match: expected 41"), std::string::npos) << text;
}

}  // namespace
}  // namespace zepra::tools::terminal
