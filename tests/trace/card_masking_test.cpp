// Card numbers and track data never reach an output in clear; fields that only look like
// them stay readable.
#include "trace/card_masking.h"

#include <gtest/gtest.h>

namespace zepra::trace {
namespace {

struct Case {
  const char* clear;
  const char* masked;
};

TEST(MaskCardData, TableOfWritings) {
  const Case cases[] = {
      // A card number keeps its first six and last four digits.
      {"PAN 4111111111111111 OK", "PAN 411111******1111 OK"},
      {"5500000000000004", "550000******0004"},
      {"501812345673", "501812**5673"},  // 12 digits, the shortest (Maestro)
      {"4222222222222", "422222***2222"},
      {"6011000990139424009", "601100*********4009"},  // 19 digits, the longest
      {"1200TERM0001 4111111111111111 000000012000",
       "1200TERM0001 411111******1111 000000012000"},
      // Grouped by single spaces or dashes.
      {"4111 1111 1111 1111", "4111 11** **** 1111"},
      {"5500-0000-0000-0004", "5500-00**-****-0004"},
      {"3782 822463 10005", "3782 82**** *0005"},  // 4-6-5
      {"CARD 4111 1111 1111 1111 2512", "CARD 4111 11** **** 1111 2512"},
      // Inside a longer run of digits: glued to another field, or longer than any number.
      {"411111111111111123", "411111********1123"},  // 18 digits failing the check
      {"004111111111111111", "004111********1111"},
      {"41111111111111112512", "411111**********2512"},
      // More than 19 digits that hold no card number: support fields glued together.
      {"12345678901234567890", "12345678901234567890"},
      // Track 2: clear, scrambled by cryptCard, and the equivalent data with "D".
      {";4111111111111111=2512101123456789?", ";*********************************?"},
      {"UXD80VO0OE48WUEC=I6KJ1011", "*************************"},
      {"4111111111111111D25121011234567F", "********************************"},
      {"57134111111111111111D2512201123F", "********************************"},  // tag 57
      // Track 1: format code, account, name, the rest up to the end sentinel.
      {"%B4111111111111111^DOE/J^2512101?", "%*******************************?"},
      {"%B3782 822463 10005^AMEX/A^2512?", "%******************************?"},
      // Fields that are no card number stay as they are.
      {"AMOUNT 000000012000 DATE 20261222", "AMOUNT 000000012000 DATE 20261222"},
      {"0000000000000000", "0000000000000000"},  // passes the check, but begins with 0
      {"1234567890123", "1234567890123"},        // 13 digits failing the check
      {"20261222153012", "20261222153012"},      // a time stamp
      {"010-1234-5678 2026-12-22", "010-1234-5678 2026-12-22"},
      {"KEY=VALUE TERMINAL0001=2026", "KEY=VALUE TERMINAL0001=2026"},
      {"BD12345", "BD12345"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskCardData(c.clear), c.masked) << c.clear;
  }
}

TEST(MaskCardData, KeepsLengthAndOtherBytes) {
  const std::string message = std::string("\x02\xB0\xA1") + "4111111111111111" + "\x03";
  const std::string masked = MaskCardData(message);
  ASSERT_EQ(masked.size(), message.size());
  EXPECT_EQ(masked.substr(0, 3), message.substr(0, 3));
  EXPECT_EQ(masked.back(), '\x03');
  EXPECT_EQ(masked.find("1111111111"), std::string::npos);
}

// Digits written full width: in code page 949 (A3 B0 to A3 B9) or in UTF-8 (EF BC 90 on).
std::string FullWidth(const std::string& digits, bool utf8) {
  std::string wide;
  for (const char digit : digits) {
    wide += utf8 ? "\xEF\xBC" : "\xA3";
    wide += static_cast<char>((utf8 ? 0x90 : 0xB0) + (digit - '0'));
  }
  return wide;
}

// A card number is found wherever it stands in a long text, whatever comes before it
// (letters, spaces, Korean) and wherever it falls in the text's eight-byte words.
TEST(MaskCardData, FoundAtEveryOffsetOfALongText) {
  const std::string numbers[] = {"4111111111111111", "4111 1111 1111 1111",
                                 FullWidth("4111111111111111", false),
                                 FullWidth("4111111111111111", true)};
  const std::string pattern = "xy \xB0\xA1";  // the last two: a Korean syllable
  for (const std::string& number : numbers) {
    const std::string alone = MaskCardData(number);
    ASSERT_NE(alone, number);
    for (std::size_t offset = 40; offset < 64; ++offset) {
      std::string before;
      while (before.size() < offset) before += pattern[before.size() % pattern.size()];
      EXPECT_EQ(MaskCardData(before + number + " END"), before + alone + " END")
          << "at " << offset << ": " << number;
    }
  }
}

// One settlement message: 1024 bytes, spaces where no field is written.
std::string Message(const std::string& head, const std::string& body = "") {
  std::string message = head + body;
  message.resize(1024, ' ');
  return message;
}

std::string Record(const std::string& data) {
  std::string record = data;
  record.resize(150, ' ');
  return record + "\n";
}

TEST(MaskSettlementMessage, TheHeadAndCodesStayTheRecordsAreMasked) {
  // "1234567890" and the count 000007 make 16 digits that pass the Luhn check, and with
  // "0151" a run of 20: a head, shown as it is all the same.
  const std::string head =
      "1234567890000007"
      "0151";
  const std::string request = Message(head + "FT01", "E120261222");
  EXPECT_EQ(MaskSettlementMessage(request), request);
  const std::string done = Message(head + "FT13");
  EXPECT_EQ(MaskSettlementMessage(done), done);
  const std::string refused = Message(head + "FT09", "0012");
  EXPECT_EQ(MaskSettlementMessage(refused), refused);

  const std::string block =
      Message(head + "FT02", "02" + Record("REC1 4111111111111111 000000012000") +
                                 Record("4111 1111 1111 1111;4111111111111111=2512101?"));
  const std::string expected =
      Message(head + "FT02", "02" + Record("REC1 411111******1111 000000012000") +
                                 Record("4111 11** **** 1111;************************?"));
  EXPECT_EQ(MaskSettlementMessage(block), expected);

  // A record that ends in digits and the next that begins with them are two fields.
  const std::string joined =
      Message(head + "FR12", "02" + Record(std::string(140, ' ') + "0000000001") +
                                 Record("2345678901 RECORD 2"));
  EXPECT_EQ(MaskSettlementMessage(joined), joined);
}

TEST(MaskSettlementMessage, APieceOfAMessageIsMaskedAsFarAsItGoes) {
  EXPECT_EQ(MaskSettlementMessage("1234567890000007015"), "1234567890000007015");
  const std::string piece =
      "1234567890000007"
      "0151"
      "FR12"
      "01"
      "4111111111111111";
  EXPECT_EQ(MaskSettlementMessage(piece),
            "1234567890000007"
            "0151"
            "FR12"
            "01"
            "411111******1111");
}

}  // namespace
}  // namespace zepra::trace
