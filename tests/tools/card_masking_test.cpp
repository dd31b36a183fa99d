// Card numbers and track text never reach a transcript in clear.
#include "tools/common/card_masking.h"

#include <gtest/gtest.h>

namespace zepra::tools {
namespace {

TEST(MaskCardData, TableOfTexts) {
  struct Case {
    const char* clear;
    const char* masked;
  };
  const Case cases[] = {
      // A card number keeps its first six and last four digits.
      {"PAN 4111111111111111 OK", "PAN 411111******1111 OK"},
      {"5500000000000004", "550000******0004"},
      // 13 and 19 digits, Luhn-valid: masked.
      {"4222222222222", "422222***2222"},
      {"6011000990139424009", "601100*********4009"},
      // Digit fields that are no card number stay readable.
      {"AMOUNT 000000012000 DATE 20261222", "AMOUNT 000000012000 DATE 20261222"},
      {"1234567890123", "1234567890123"},  // 13 digits failing the Luhn check
      // A run longer than any card number may hide one: masked all the same.
      {"12345678901234567890", "123456**********7890"},
      // Track 2 (clear or scrambled): hidden whole, separator included.
      {";4111111111111111=25121011234?", ";****************************?"},
      {"UXD80VO0OE48WUEC=I6KJ1011", "*************************"},
      // Track 1: format code, account, name, the rest up to the end sentinel.
      {"%B4111111111111111^DOE/J^2512101?", "%*******************************?"},
      // "=" in other texts is left alone.
      {"KEY=VALUE", "KEY=VALUE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskCardData(c.clear), c.masked) << c.clear;
  }
}

TEST(MaskCardData, KeepsLengthAndOtherBytes) {
  const Bytes message = std::string("\x02\xB0\xA1") + "4111111111111111" + "\x03";
  const Bytes masked = MaskCardData(message);
  ASSERT_EQ(masked.size(), message.size());
  EXPECT_EQ(masked.substr(0, 3), message.substr(0, 3));
  EXPECT_EQ(masked.back(), '\x03');
  EXPECT_EQ(masked.find("1111111111"), Bytes::npos);
}

}  // namespace
}  // namespace zepra::tools
