// Transcript entries: dated heading, hexdump -C dump, text, check bytes apart, card data
// masked in all of them, as text or as JSON lines.
#include "tools/common/transcript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "tools/common/bytes.h"
#include "tools/common/hex_dump.h"
#include "tools/common/json.h"

namespace zepra::tools {
namespace {

// Pins down what a transcript entry looks like by driving Transcript into a temporary file and
// reading the file back as one string. EntryFor() makes a fresh file and a fresh Transcript for
// each message, so an entry under test has nothing before it. The transcript tests then search
// that string, or parse it as JSON, for masked digits, separated check bytes and shortened
// padding. The remaining tests call the dump, hex and escape helpers directly, and dumps are
// parsed back to prove that no byte is lost.
std::string EntryFor(const Bytes& message, std::size_t checkBytes = 0,
                     MessageKind kind = MessageKind::kText,
                     TranscriptFormat format = TranscriptFormat::kText) {
  std::FILE* file = std::tmpfile();
  {
    // The inner scope destroys the transcript before the rewind, so no writer is left on the file
    // while it is read. The file must still be open then, as this function closes it itself.
    Transcript transcript(file, KoreanCode::kCp949, format);
    transcript.Message("approval#1", "library -> host", message, checkBytes, kind);
  }
  std::rewind(file);
  std::string text;
  char chunk[512];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  std::fclose(file);
  return text;
}

TEST(Transcript, ADatedHeadingAndTheCardNumberMaskedInHexAndText) {
  // The literal is split because a hex escape takes in every hex digit after it: the 4 would
  // become part of \x02. The parts join to 1 + 16 + 1 = 18 bytes, the count in the heading.
  const std::string entry = EntryFor(
      "\x02"
      "4111111111111111\x03");
  EXPECT_TRUE(std::regex_search(
      entry, std::regex(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] approval#1  )"
                        R"(library -> host  18 bytes, card data masked\n)")))
      << entry;
  EXPECT_NE(entry.find("text: <STX>411111******1111<ETX>"), std::string::npos) << entry;
  // The hex column carries the masked digits, never the clear ones: "31 31 31 31 31 31"
  // (six ones in a row) would be the middle of the number.
  EXPECT_EQ(entry.find("31 31 31 31 31 31"), std::string::npos) << entry;
  // STX is byte 0, so the stars fall on bytes 7 to 12: one before the gap in the middle of the row
  // and five after it.
  EXPECT_NE(entry.find("31 2a  2a 2a 2a 2a 2a 31"), std::string::npos) << entry;
}

TEST(Transcript, ShowsCheckBytesApartAndSummarisesSpaces) {
  const std::string frame = std::string(
                                "\x02"
                                "AB\x03") +
                            "\x8F\x94";
  const std::string entry = EntryFor(frame, 2);
  // The last 2 of the 6 bytes are the check, so the text stops at ETX and they follow in hex.
  EXPECT_NE(entry.find("text: <STX>AB<ETX>  check 8F94"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("masked"), std::string::npos) << "nothing to mask: " << entry;

  const std::string block = "FT12" + std::string(1020, ' ');
  const std::string summary = EntryFor(block, 0, MessageKind::kSettlement);
  // The block is 4 + 1020 = 1024 bytes, 400 in hex. Row 10 is the first of spaces alone, the equal
  // rows after it shrink to a star, and the last line gives the length.
  EXPECT_NE(summary.find("  00000010  20 20 20 20 20 20 20 20  20 20 20 20 20 20 20 20  |"
                         "                |\n  *\n  00000400\n"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("text: FT12 (and 1020 spaces)"), std::string::npos) << summary;
}

TEST(Transcript, SettlementMessagesAreMaskedByField) {
  // A prefix of digits and its count make 16 digits that pass the Luhn check.
  std::string block =
      "1234567890000007"
      "0151"
      "FR12"
      "01"
      "REC 4111111111111111";
  // The fields fill 46 bytes and spaces the rest. The leading digits must stay readable although
  // they look like a card number.
  block.resize(1024, ' ');
  const std::string entry = EntryFor(block, 0, MessageKind::kSettlement);
  EXPECT_NE(entry.find("text: 12345678900000070151FR1201REC 411111******1111"),
            std::string::npos)
      << entry;
}

TEST(Transcript, JsonLinesCarryTheSameMaskedMessage) {
  const std::string frame = std::string(
                                "\x02"
                                "4111111111111111\x03") +
                            "\x8F\x94";
  const std::string line = EntryFor(frame, 2, MessageKind::kText, TranscriptFormat::kJsonLines);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  const auto members = ParseFlatJsonObject(line.substr(0, line.size() - 1));
  ASSERT_TRUE(members) << line;
  EXPECT_TRUE(std::regex_match(
      members->at("time"), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
      << line;
  EXPECT_EQ(members->at("session"), "approval#1");
  EXPECT_EQ(members->at("direction"), "library -> host");
  EXPECT_EQ(members->at("length"), "20");
  // The check of the clear frame is not shown beside its masked body: only that it matches.
  EXPECT_EQ(members->at("hex"), "02343131313131" + BytesToHex("******") + "3131313103");
  EXPECT_EQ(members->at("text"), "<STX>411111******1111<ETX>");
  EXPECT_EQ(members->count("check"), 0u) << line;
  EXPECT_EQ(members->at("check_bytes"), "2");
  EXPECT_EQ(members->count("check_matches"), 1u);
  EXPECT_EQ(members->at("masked"), "true");
}

TEST(HexDump, TheLayoutOfHexdumpAndBackAgain) {
  EXPECT_EQ(HexDump("0123456789ABCDEFG"),
            "  00000000  30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  |0123456789ABCDEF|\n"
            "  00000010  47                                                |G|\n"
            "  00000011\n");
  EXPECT_EQ(HexDump(""), "  00000000\n");
  const std::string cases[] = {"", "0123456789ABCDEFG", "FT12" + std::string(1020, ' '),
                               std::string(40, '\0') + "tail", std::string(32, 'x')};
  for (const auto& bytes : cases) {
    std::vector<std::string> lines;
    const std::string dump = HexDump(bytes, "");
    for (std::size_t at = 0; at < dump.size();) {
      const auto end = dump.find('\n', at);
      lines.push_back(dump.substr(at, end - at));
      at = end + 1;
    }
    EXPECT_EQ(ParseHexDump(lines, 4096), bytes) << dump;
  }
  EXPECT_EQ(ParseHexDump({"00000000  30 31  |01|"}, 4096), std::nullopt) << "no length line";
  // A repeated line up to a far offset stands for more than the limit: refused unexpanded.
  const std::string line = "00000000  30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  |0|";
  EXPECT_EQ(ParseHexDump({line, "*", "fffffff0"}, 4096), std::nullopt);
  EXPECT_EQ(ParseHexDump({line, "*", "00000020"}, 16), std::nullopt);
}

TEST(UnescapeText, EscapesAndControlNames) {
  EXPECT_EQ(UnescapeText("\\x02A<ETX>\\n\\\\"), std::string("\x02"
                                                            "A\x03\n\\"));
  // An unknown name in angle brackets stays as typed, but a broken or unknown backslash escape
  // fails the whole text.
  EXPECT_EQ(UnescapeText("<NOPE>"), std::string("<NOPE>"));
  EXPECT_EQ(UnescapeText("\\x4"), std::nullopt);
  EXPECT_EQ(UnescapeText("\\q"), std::nullopt);
  EXPECT_EQ(HexToBytes("31 c3"), std::string("\x31\xC3"));
  EXPECT_EQ(HexToBytes("31C"), std::nullopt);
}

}  // namespace
}  // namespace zepra::tools
