// cryptCard's layouts, round trips and refusals.
#include "cardcrypt/track_scrambler.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "cardcrypt/track_keys.h"

namespace zepra::cardcrypt {
namespace {

// A key set of the tests' own, so that expected texts do not depend on the provisioned
// keys: the alphabet in plain order, and at index 0 and 99 keys of published DES answers
// (133457799BBCDFF1 enciphers 0123456789ABCDEF to 85E813540F0AB405; 0E329232EA6D0D73
// enciphers 8787878787878787 to zero).
constexpr std::string_view kPlainOrder = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Every index gets a 16-digit key, so any index from 0 to 99 can be used, while the first and the
// last have known answers. The entries are views of string literals, which live as long as the
// program, so the table can be returned by value without a view outliving its text.
std::array<std::string_view, kTrackKeyCount> MakeTestTable() {
  std::array<std::string_view, kTrackKeyCount> table;
  table.fill("0101010101010101");
  table[0] = "133457799BBCDFF1";
  table[99] = "0E329232EA6D0D73";
  return table;
}
const std::array<std::string_view, kTrackKeyCount> kTestTable = MakeTestTable();
// Must stay below kTestTable: objects in one source file are initialized in the order of their
// definitions, and this one is built from the table.
const TrackKeys kTestKeys{kTestTable, kPlainOrder};

// Exactly 40 characters, embedded zero bytes included.
template <std::size_t N>
std::string Track(const char (&text)[N]) {
  // The array size counts the literal's closing zero, hence the plus one. A text of the wrong
  // length stops the build instead of quietly moving the fields behind the slip.
  static_assert(N == kTrackLength + 1, "a track text has 40 characters");
  return std::string(text, kTrackLength);
}

// The whole target is kept beside the result code, because refusals differ in what they leave
// there: some must not touch it, others must clear it.
struct Outcome {
  int result;
  std::string target;
};

Outcome RunCryptCard(int mode, int index, const std::string& source,
                     const TrackKeys& keys = kTestKeys, char fill = 'x') {
  // The target starts out full of a visible character, so a byte that was never written can be
  // told from one that was set to zero. It has exactly 40 characters, the length the comparisons
  // below expect.
  std::string target(kTrackLength, fill);
  const int result = CryptCard(mode, index, source.data(), target.data(), keys);
  return {result, target};
}

// Built from a count, since a std::string made from a plain literal would end at the first zero.
const std::string kZeros(kTrackLength, '\0');

// One text in three states: clear goes in and scrambled comes out, then scrambled goes in and
// restored comes out. restored is a field of its own because the way back is not exact: an account
// ending in F loses that F, a short account loses the end of the text, and zero bytes take up the
// room.
struct LayoutCase {
  const char* name;
  int index;
  std::string clear;
  std::string scrambled;
  std::string restored;
};

// The shifted block and date of the 16-character case, by hand: 85E813540F0AB405 plus the
// key characters 133457799BBCDFF1 modulo 36 is 98HC6ACD9QBMOJF6; 2512 plus 1334 is 3846.
const LayoutCase kLayouts[] = {
    {"empty account: the block is all fill", 0,
     Track("=2512ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi"),
     Track("6D6HGA7DMHFLFJUE=3846ABCDEFGHIJKLMNOPQRS"),
     Track("=2512ABCDEFGHIJKLMNOPQRS\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0")},
    {"12 characters: the fill pushes the last 4 out", 0,
     Track("123456789012=2512ABCDEFGHIJKLMNOPQRSTUVW"),
     Track("4H7B9CEM9BBFELGF=3846ABCDEFGHIJKLMNOPQRS"),
     Track("123456789012=2512ABCDEFGHIJKLMNOPQRS\0\0\0\0")},
    {"16 characters, ending in F", 0, Track("0123456789ABCDEF=2512ABCDEFGHIJKLMNOPQRS"),
     Track("98HC6ACD9QBMOJF6=3846ABCDEFGHIJKLMNOPQRS"),
     Track("0123456789ABCDE=2512ABCDEFGHIJKLMNOPQRS\0")},
    {"16 characters enciphered to zero: the shift is the key itself", 99,
     Track("8787878787878787=2512ABCDEFGHIJKLMNOPQRS"),
     Track("0E329232EA6D0D73=2J44ABCDEFGHIJKLMNOPQRS"),
     Track("8787878787878787=2512ABCDEFGHIJKLMNOPQRS")},
    {"19 characters: three carried in clear", 0,
     Track("4111111111111111234=2512ABCDEFGHIJKLMNOP"),
     Track("A9IEE99NMLHQDONC234=3846ABCDEFGHIJKLMNOP"),
     Track("4111111111111111234=2512ABCDEFGHIJKLMNOP")},
    {"24 characters: \"=\" at position 24", 99,
     Track("411111111111111123456789=2512ABCDEFGHIJK"),
     Track("BMFAGA8HIOBNAE7423456789=2J44ABCDEFGHIJK"),
     Track("411111111111111123456789=2512ABCDEFGHIJK")},
    {"spaces in the date group shift as F and come back", 0,
     Track("4111111111111111=  12ABCDEFGHIJKLMNOPQRS"),
     Track("A9IEE99NMLHQDONC=GI46ABCDEFGHIJKLMNOPQRS"),
     Track("4111111111111111=  12ABCDEFGHIJKLMNOPQRS")},
    {"an F in the date group comes back as a space", 0,
     Track("4111111111111111=F512ABCDEFGHIJKLMNOPQRS"),
     Track("A9IEE99NMLHQDONC=G846ABCDEFGHIJKLMNOPQRS"),
     Track("4111111111111111= 512ABCDEFGHIJKLMNOPQRS")},
    {"trailing F of the account is lost with the fill", 0,
     Track("41111111111111FF=2512ABCDEFGHIJKLMNOPQRS"),
     Track("89EE67BBEQKMKUQF=3846ABCDEFGHIJKLMNOPQRS"),
     Track("41111111111111=2512ABCDEFGHIJKLMNOPQRS\0\0")},
    {"lower-case date letters count as capitals", 0,
     Track("4111111111111111=ab12ABCDEFGHIJKLMNOPQRS"),
     Track("A9IEE99NMLHQDONC=BE46ABCDEFGHIJKLMNOPQRS"),
     Track("4111111111111111=AB12ABCDEFGHIJKLMNOPQRS")},
};

// The date group shifts by the first four key characters. Under the key at index 99, 2512 plus
// 0E32 gives 2J44: 2+0 is 2, 5+14 is 19 or J, 1+3 is 4 and 2+2 is 4.
TEST(CryptCard, LayoutsScrambleAndRestoreByteForByte) {
  for (const auto& c : kLayouts) {
    SCOPED_TRACE(c.name);
    const Outcome scrambled = RunCryptCard(kScramble, c.index, c.clear);
    EXPECT_EQ(scrambled.result, kCryptDone);
    EXPECT_EQ(scrambled.target, c.scrambled);
    // Restoring starts from the expected scrambled text, not from the output above, so a fault in
    // one direction does not show up as a failure in the other.
    const Outcome restored = RunCryptCard(kUnscramble, c.index, c.scrambled);
    EXPECT_EQ(restored.result, kCryptDone);
    EXPECT_EQ(restored.target, c.restored);
  }
}

TEST(CryptCard, TheAlphabetOrderGovernsTheShift) {
  // In this order a symbol's value is 35 less its plain value, which makes each shifted symbol one
  // higher than in plain order. The first block digit 8 has value 27 and the key's 1 has 34; their
  // sum 61 modulo 36 is 25, which is A here, where plain order gives 9. In the same way the date
  // becomes 4957 instead of 3846.
  constexpr std::string_view reversed = "ZYXWVUTSRQPONMLKJIHGFEDCBA9876543210";
  const TrackKeys keys{kTestTable, reversed};
  const std::string clear = Track("0123456789ABCDEF=2512ABCDEFGHIJKLMNOPQRS");
  const Outcome scrambled = RunCryptCard(kScramble, 0, clear, keys);
  EXPECT_EQ(scrambled.result, kCryptDone);
  EXPECT_EQ(scrambled.target, Track("A9ID7BDEARCNPKG7=4957ABCDEFGHIJKLMNOPQRS"));
  // The account ends in F, the fill character, so it comes back one character shorter and a zero
  // byte closes the text.
  EXPECT_EQ(RunCryptCard(kUnscramble, 0, scrambled.target, keys).target,
            Track("0123456789ABCDE=2512ABCDEFGHIJKLMNOPQRS\0"));
}

TEST(CryptCard, RoundTripsUnderEveryProvisionedKey) {
  struct Source {
    std::string text;
    int separator;
  };
  // The accounts hold digits only and the date groups digits or spaces, which come back as they
  // were. An F or a lower-case letter there would change on the way and break the comparison with
  // the source. The separators cover no account, a short one, a full block, and carried digits up
  // to the last position allowed.
  const Source sources[] = {
      {Track("=0912abcdefghijklmnopqrstuvwxyz!\"#$%&'()"), 0},
      {Track("940012345678=2912?;:<>,./|\\-_+*~`^@{}[]z"), 12},
      {Track("9400123456789012=  12000000000000000000?"), 16},
      {Track("4000123456789012345=3012 1234567890 ABCD"), 19},
      {Track("400012345678901234567890=3112xyz1234?999"), 24},
  };
  const TrackKeys keys = ProvisionedTrackKeys();
  for (int index = 0; index < kTrackKeyCount; ++index) {
    for (const auto& source : sources) {
      SCOPED_TRACE("index " + std::to_string(index) + " source " + source.text);
      const Outcome scrambled = RunCryptCard(kScramble, index, source.text, keys);
      ASSERT_EQ(scrambled.result, kCryptDone);
      // The block always fills 16 characters, so "=" moves right to position 16 after a short
      // account and stays put after a longer one. The alphabet has no "=", so the first one found
      // is the separator.
      const int outSeparator = std::max(source.separator, 16);
      EXPECT_EQ(scrambled.target.find('='), static_cast<std::size_t>(outSeparator));
      // A block copied through unchanged would still pass the round trip, so the change is checked
      // by itself.
      EXPECT_NE(scrambled.target.substr(0, 16), source.text.substr(0, 16));

      const Outcome restored = RunCryptCard(kUnscramble, index, scrambled.target, keys);
      ASSERT_EQ(restored.result, kCryptDone);
      // A short account part loses the last 16 - j source characters to the fill.
      const int kept = std::min(kTrackLength, source.separator + 24);
      // With "=" at 12, 36 characters survive and four zero bytes follow; with "=" at 0 it is 24
      // and sixteen. From 16 on the whole text comes back.
      EXPECT_EQ(restored.target,
                source.text.substr(0, kept) + std::string(kTrackLength - kept, '\0'));
    }
  }
}

TEST(CryptCard, BadModeOrIndexLeavesTheTargetUntouched) {
  const std::string clear = Track("4111111111111111=2512ABCDEFGHIJKLMNOPQRS");
  // Modes 1 and 2 are the valid ones, and 0 and 3 lie just outside them, as -1 and 100 do for the
  // index. No row has both arguments wrong, so the order of the two checks is left open.
  const struct {
    int mode;
    int index;
    int result;
  } cases[] = {{0, 0, kCryptBadMode},   {3, 0, kCryptBadMode},    {-1, 5, kCryptBadMode},
               {1, -1, kCryptBadIndex}, {1, 100, kCryptBadIndex}, {2, 100, kCryptBadIndex}};
  for (const auto& c : cases) {
    const Outcome outcome = RunCryptCard(c.mode, c.index, clear);
    EXPECT_EQ(outcome.result, c.result) << "mode " << c.mode << " index " << c.index;
    // Unlike the refusals over the text itself, which zero the target, these must leave every fill
    // character in place.
    EXPECT_EQ(outcome.target, std::string(kTrackLength, 'x'));
  }
}

TEST(CryptCard, NoSeparatorAmongTheFirst25ClearsTheTarget) {
  for (const int mode : {kScramble, kUnscramble}) {
    // The first text has its "=" at position 25, one past the last position accepted; the second
    // has none at all.
    for (const std::string& source : {Track("4111111111111111123456789=2512ABCDEFGHIJ"),
                                      Track("4111111111111111123456789012345678901234")}) {
      const Outcome outcome = RunCryptCard(mode, 0, source);
      EXPECT_EQ(outcome.result, kCryptNoSeparator) << source;
      EXPECT_EQ(outcome.target, kZeros);
    }
  }
}

TEST(CryptCard, TextsThatCannotBeScrambledOrRestoredClearTheTarget) {
  // Mode and index are valid throughout, so the text alone causes the refusal. The literal with
  // the zero byte is split because "\0" directly followed by 2 would be read as a single octal
  // escape. In the row of Zs the first character already fails: 35 less the key's 1 is 34, which
  // is Y and no hex digit.
  const struct {
    int mode;
    const char* why;
    std::string source;
  } cases[] = {
      {kScramble, "a letter beyond F in the block",
       Track("411111G111111111=2512ABCDEFGHIJKLMNOPQRS")},
      {kScramble, "a lower-case hex digit in the block",
       Track("4111a11111111111=2512ABCDEFGHIJKLMNOPQRS")},
      {kScramble, "a space in a short account",
       Track("4111 1111111=2512ABCDEFGHIJKLMNOPQRSTUVW")},
      {kScramble, "a slash in the date group",
       Track("4111111111111111=25/2ABCDEFGHIJKLMNOPQRS")},
      {kScramble, "a zero byte in the date group",
       Track("4111111111111111=25\0"
             "2ABCDEFGHIJKLMNOPQRS")},
      {kUnscramble, "\"=\" before position 16",
       Track("4111111111=2512ABCDEFGHIJKLMNOPQRSTUVWXY")},
      {kUnscramble, "a block character that is no symbol",
       Track("A9IEE99NMLHQDO*C=3846ABCDEFGHIJKLMNOPQRS")},
      {kUnscramble, "a block that unshifts to Y",
       Track("ZZZZZZZZZZZZZZZZ=3846ABCDEFGHIJKLMNOPQRS")},
      {kUnscramble, "a date character that is no symbol",
       Track("A9IEE99NMLHQDONC=38-6ABCDEFGHIJKLMNOPQRS")},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunCryptCard(c.mode, 0, c.source);
    EXPECT_EQ(outcome.result, kCryptBadCharacter) << c.why;
    // Some of these texts fail only in the date group, behind a good block, so no part of a result
    // may remain in the target.
    EXPECT_EQ(outcome.target, kZeros) << c.why;
  }
}

}  // namespace
}  // namespace zepra::cardcrypt
