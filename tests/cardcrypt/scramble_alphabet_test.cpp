// The provisioned key table and alphabet, and symbol positions in an alphabet.
#include "cardcrypt/scramble_alphabet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "cardcrypt/track_keys.h"

namespace zepra::cardcrypt {
namespace {

// Checks the provisioned keys and alphabet for form, then the conversions between a symbol and its
// position, and last the table that has to agree with the search. kSymbols is both the reference
// set of symbols and an alphabet in plain order, where positions are easy to read off: '0' is 0,
// 'A' is 10 and 'Z' is 35. The lookups also run on the provisioned alphabet, so they cannot lean
// on that order.
constexpr std::string_view kSymbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(ProvisionedTrackKeys, HundredHexKeysAndAnAlphabetOfEverySymbolOnce) {
  for (int index = 0; index < kTrackKeyCount; ++index) {
    const std::string_view key = TrackKeyTable[index];
    EXPECT_EQ(key.size(), 16u) << "index " << index;
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string_view::npos)
        << "index " << index;
  }
  // Once the size is known to be right, the set comparison below also rules out repeats: a symbol
  // standing twice would leave another one out.
  ASSERT_EQ(ScrambleAlphabet.size(), static_cast<std::size_t>(kAlphabetSize));
  EXPECT_EQ(std::set<char>(ScrambleAlphabet.begin(), ScrambleAlphabet.end()),
            std::set<char>(kSymbols.begin(), kSymbols.end()));
}

TEST(ScrambleAlphabet, ValueAndSymbolAreInversesInAnyOrder) {
  for (const std::string_view alphabet : {kSymbols, ScrambleAlphabet}) {
    for (int value = 0; value < kAlphabetSize; ++value) {
      const char symbol = ValueToSymbol(value, alphabet);
      EXPECT_EQ(symbol, alphabet[value]);
      EXPECT_EQ(SymbolToValue(symbol, alphabet), value) << symbol;
      if (symbol >= 'A' && symbol <= 'Z') {
        EXPECT_EQ(SymbolToValue(static_cast<char>(symbol - 'A' + 'a'), alphabet), value)
            << symbol;
      }
    }
  }
}

TEST(ScrambleAlphabet, EveryOtherByteIsNotASymbol) {
  for (int byte = 0; byte < 256; ++byte) {
    // Bytes from 128 up turn negative where char is signed, so a lookup must not use the char
    // itself as an index.
    const char c = static_cast<char>(byte);
    const bool alphanumeric =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alphanumeric) {
      EXPECT_EQ(SymbolToValue(c, ScrambleAlphabet), kNotASymbol) << "byte " << byte;
    }
  }
}

TEST(ScrambleAlphabet, AnyValueLandsInsideTheAlphabet) {
  for (int value = -3 * kAlphabetSize; value <= 3 * kAlphabetSize; ++value) {
    // The remainder of a negative value is negative in C++: -1 % 36 is -1, and adding 36 before
    // the second remainder gives position 35.
    const int position = ((value % kAlphabetSize) + kAlphabetSize) % kAlphabetSize;
    EXPECT_EQ(ValueToSymbol(value, kSymbols), kSymbols[position]) << value;
  }
  EXPECT_EQ(ValueToSymbol(-1, kSymbols), 'Z');
  EXPECT_EQ(ValueToSymbol(70, kSymbols), 'Y');
}

// The scrambler's table gives what the search gives, for every byte, in alphabets of any
// order, one whose symbol stands twice (the first place counts) and one with a stray byte.
TEST(SymbolValues, AgreeWithSymbolToValueForEveryByte) {
  // In the third alphabet 'A' stands at 10 and at 35 and has to give 10; the fourth has "=" at 35
  // and no 'Z'.
  for (const std::string_view alphabet :
       {kSymbols, ScrambleAlphabet, std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYA"),
        std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXY=")}) {
    const SymbolValues values(alphabet);
    for (int byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      EXPECT_EQ(values(c), SymbolToValue(c, alphabet)) << alphabet << " byte " << byte;
    }
  }
}

}  // namespace
}  // namespace zepra::cardcrypt
