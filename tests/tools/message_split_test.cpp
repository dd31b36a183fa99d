// How a tap reassembles what it relays: whole messages by each protocol's end rules, however
// the bytes were cut into pieces and pauses, and never more kept than the protocol's limit.
#include "tools/common/message_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/framed_wire.h"

namespace zepra::tools {
namespace {

// What one relay reports: "direction:bytes|check|ending" per message, in order.
struct Relay {
  StreamProtocol protocol;
  // Pieces in the order they crossed: 'L' from the library, 'H' to it, 'P' a pause.
  std::vector<std::pair<char, std::string>> pieces;
  std::vector<std::string> reported;
};

std::string Described(Direction direction, const SplitMessage& message) {
  static const char* const kEndings[] = {"end", "cut", "unended", "dropped"};
  std::string text = direction == Direction::kFromLibrary ? "L:" : "H:";
  if (message.ending == SplitMessage::Ending::kDropped) {
    return text + "dropped " + std::to_string(message.droppedBytes);
  }
  text += message.bytes.size() > 40 ? std::to_string(message.bytes.size()) + " bytes"
                                    : message.bytes;
  return text + "|" + std::to_string(message.checkBytes) + "|" +
         kEndings[static_cast<int>(message.ending)];
}

std::vector<std::string> Play(StreamProtocol protocol,
                              const std::vector<std::pair<char, std::string>>& pieces) {
  std::vector<std::string> reported;
  RelayLog log(protocol, [&](Direction direction, const SplitMessage& message) {
    reported.push_back(Described(direction, message));
  });
  for (const auto& [who, bytes] : pieces) {
    if (who == 'P') {
      log.Pause();
    } else {
      log.Relayed(who == 'L' ? Direction::kFromLibrary : Direction::kToLibrary, bytes);
    }
  }
  log.End();
  return reported;
}

std::vector<std::pair<char, std::string>> OneByteAPause(char who, const std::string& bytes) {
  std::vector<std::pair<char, std::string>> pieces;
  for (const char byte : bytes) {
    pieces.emplace_back(who, std::string(1, byte));
    pieces.emplace_back('P', "");
  }
  return pieces;
}

TEST(RelayLog, WholeMessagesWhateverThePiecesAndPauses) {
  const std::string request = "1200TERM0001 4111111111111111 000000012000\x03";
  const std::string frame = WithFrameCheck("\x02REPLY 0000\x03");
  const struct {
    const char* what;
    StreamProtocol protocol;
    std::vector<std::pair<char, std::string>> pieces;
    std::vector<std::string> reported;
  } cases[] = {
      {"a request in two pieces with a pause between",
       StreamProtocol::kApproval,
       {{'L', request.substr(0, 20)}, {'P', ""}, {'L', request.substr(20)}, {'H', "\x04"}},
       {"L:" + std::to_string(request.size()) + " bytes|0|end", "H:\x04|0|end"}},
      {"a request one byte a pause",
       StreamProtocol::kApproval,
       OneByteAPause('L', request),
       {"L:" + std::to_string(request.size()) + " bytes|0|end"}},
      {"a request without ETX ends when the host answers",
       StreamProtocol::kApproval,
       {{'L', "9000 REQ"}, {'P', ""}, {'L', "UEST"}, {'H', "REPLY\x03"}},
       {"L:9000 REQUEST|0|end", "H:REPLY\x03|0|end"}},
      {"a reply ends at CR, its LF is the next message",
       StreamProtocol::kApproval,
       {{'H', "AB\r\n"}},
       {"H:AB\r|0|end", "H:\n|0|end"}},
      {"a host frame in pieces, its check apart",
       StreamProtocol::kFramed,
       {{'H', frame.substr(0, 5)}, {'P', ""}, {'H', frame.substr(5)}},
       {"H:" + frame + "|2|end"}},
      {"a host frame ended early by a check byte, as the library ends it",
       StreamProtocol::kFramed,
       {{'H',
         "\x02"
         "AB\x03\x06\x31"}},
       {"H:\x02"
        "AB\x03\x06|2|end",
        "H:1|0|unended"}},
      {"a terminal reply with no LRC, ended by a pause",
       StreamProtocol::kSerial,
       {{'H', "\x02OK"}, {'P', ""}, {'H', "\x03"}, {'P', ""}},
       {"H:\x02OK\x03|0|end"}},
      {"a terminal message and its LRC",
       StreamProtocol::kSerial,
       {{'L',
         "\x02"
         "12"},
        {'P', ""},
        {'L', "3\x03"},
        {'P', ""},
        {'L', "\x33"}},
       {"L:\x02"
        "123\x03\x33|1|end"}},
      {"a settlement message in pieces, the other side speaking between",
       StreamProtocol::kSettlement,
       {{'L', std::string(1000, 'A')},
        {'H', std::string(10, 'B')},
        {'L', std::string(24, 'A')}},
       {"L:1024 bytes|0|end", "H:BBBBBBBBBB|0|unended"}},
      {"an approval reply without an end: kept to 1025 bytes, the rest counted",
       StreamProtocol::kApproval,
       {{'H', std::string(5000, 'X')}, {'H', "\x03"}, {'H', "\x04"}},
       {"H:1025 bytes|0|cut", "H:dropped 3976", "H:\x04|0|end"}},
      {"a terminal message without ETX, cut at its limit and never ended",
       StreamProtocol::kSerial,
       {{'H', std::string(3000, 'X')}},
       {"H:1025 bytes|0|cut", "H:dropped 1975"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Play(c.protocol, c.pieces), c.reported) << c.what;
  }
}

// Ten megabytes without an end keep no more than the limit: one cut message and the count.
TEST(RelayLog, AMessageWithoutAnEndIsHeldOnlyToTheLimit) {
  std::vector<std::string> reported;
  RelayLog log(StreamProtocol::kFramed, [&](Direction direction, const SplitMessage& message) {
    reported.push_back(Described(direction, message));
    EXPECT_LE(message.bytes.size(), LongestMessage(StreamProtocol::kFramed));
  });
  const std::string chunk(4096, 'Z');
  for (int i = 0; i < 2560; ++i) log.Relayed(Direction::kToLibrary, chunk);
  log.End();
  EXPECT_EQ(reported,
            (std::vector<std::string>{"H:1025 bytes|0|cut",
                                      "H:dropped " + std::to_string(2560 * 4096 - 1025)}));
}

}  // namespace
}  // namespace zepra::tools
