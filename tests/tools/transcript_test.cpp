// Transcript entries: hex dump, text, check bytes apart, card data masked in both.
#include "tools/common/transcript.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tools/common/bytes.h"

namespace zepra::tools {
namespace {

std::string EntryFor(const Bytes& message, std::size_t checkBytes = 0) {
  std::FILE* file = std::tmpfile();
  {
    Transcript transcript(file);
    transcript.Message("approval#1", "library -> host", message, checkBytes);
  }
  std::rewind(file);
  std::string text;
  char chunk[512];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  std::fclose(file);
  return text;
}

TEST(Transcript, MasksTheCardNumberInHexAndText) {
  const std::string entry = EntryFor(
      "\x02"
      "4111111111111111\x03");
  EXPECT_NE(entry.find("approval#1  library -> host  18 bytes"), std::string::npos);
  EXPECT_NE(entry.find("text: <STX>411111******1111<ETX>"), std::string::npos) << entry;
  // The hex column carries the masked digits, never the clear ones: "31 31 31 31 31 31"
  // (six ones in a row) would be the middle of the number.
  EXPECT_EQ(entry.find("31 31 31 31 31 31"), std::string::npos) << entry;
  EXPECT_NE(entry.find("2A 2A 2A 2A 2A 2A"), std::string::npos) << entry;
}

TEST(Transcript, ShowsCheckBytesApartAndSummarisesSpaces) {
  const std::string frame = std::string(
                                "\x02"
                                "AB\x03") +
                            "\x8F\x94";
  const std::string entry = EntryFor(frame, 2);
  EXPECT_NE(entry.find("text: <STX>AB<ETX>  check 8F94"), std::string::npos) << entry;

  const std::string block = "FT12" + std::string(1020, ' ');
  const std::string summary = EntryFor(block);
  EXPECT_NE(summary.find("... 1020 spaces to the end"), std::string::npos) << summary;
  EXPECT_NE(summary.find("text: FT12 (and 1020 spaces)"), std::string::npos) << summary;
}

TEST(HexDump, SixteenBytesARow) {
  EXPECT_EQ(HexDump("0123456789ABCDEFG"),
            "  0000  30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46  |0123456789ABCDEF|\n"
            "  0010  47                                               |G|\n");
}

TEST(UnescapeText, EscapesAndControlNames) {
  EXPECT_EQ(UnescapeText("\\x02A<ETX>\\n\\\\"), std::string("\x02"
                                                            "A\x03\n\\"));
  EXPECT_EQ(UnescapeText("<NOPE>"), std::string("<NOPE>"));
  EXPECT_EQ(UnescapeText("\\x4"), std::nullopt);
  EXPECT_EQ(UnescapeText("\\q"), std::nullopt);
  EXPECT_EQ(HexToBytes("31 c3"), std::string("\x31\xC3"));
  EXPECT_EQ(HexToBytes("31C"), std::nullopt);
}

}  // namespace
}  // namespace zepra::tools
