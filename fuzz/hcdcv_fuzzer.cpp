// Hcdcv in both directions: any bytes leave hex digits and zero bytes in the 128-byte field
// and nothing past it, and every text of KS X 1001 Hangul syllables, Hangul letters and
// ASCII comes back unchanged from Johab.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/guarded_buffer.h"
#include "tools/common/bytes.h"
#include "zepra.h"

namespace {

using zepra::fuzz::GuardedBuffer;

constexpr int kFieldSize = 128;
constexpr int kLongestText = kFieldSize / 2;  // the bytes the field has room for
constexpr unsigned char kUntouched = 0xEE;

constexpr int kSyllables = 2350;      // 0xB0A1 to 0xC8FE
constexpr int kLetters = 51;          // 0xA4A1 to 0xA4D3
constexpr int kAsciiCharacters = 95;  // 0x20 to 0x7E

bool IsHexDigit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Hcdcv with the source in a heap block of exactly `length` bytes, so that a read past it
// is caught; the field comes back in `field`.
void Convert(int direction, const std::string& source, GuardedBuffer& field) {
  std::vector<char> exact(source.begin(), source.end());
  exact.resize(std::max<std::size_t>(exact.size(), 1));  // never a null source
  FUZZ_REQUIRE(Hcdcv(direction, exact.data(), field.chars(), static_cast<int>(source.size())) ==
               0);
  FUZZ_REQUIRE(field.GuardIntact());
}

// Any bytes: hex digits for at most 64 of them, zero bytes after.
void CheckAnyBytes(int direction, const std::string& source) {
  GuardedBuffer field(kFieldSize, kUntouched);
  Convert(direction, source, field);
  const std::size_t digits = 2 * std::min<std::size_t>(source.size(), kLongestText);
  for (std::size_t i = 0; i < kFieldSize; ++i) {
    FUZZ_REQUIRE(i < digits ? IsHexDigit(field[i]) : field[i] == 0);
  }
}

// The text the input picks, two input bytes a character: a syllable, a letter or an ASCII
// byte, at most 64 bytes.
std::string HangulTextFrom(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const int pick = (data[i] << 8 | data[i + 1]) % (kSyllables + kLetters + kAsciiCharacters);
    std::string character;
    if (pick < kSyllables) {
      character = {static_cast<char>(0xB0 + pick / 94), static_cast<char>(0xA1 + pick % 94)};
    } else if (pick < kSyllables + kLetters) {
      character = {static_cast<char>(0xA4), static_cast<char>(0xA1 + pick - kSyllables)};
    } else {
      character = {static_cast<char>(0x20 + pick - kSyllables - kLetters)};
    }
    if (text.size() + character.size() > kLongestText) break;
    text += character;
  }
  return text;
}

void CheckRoundTrip(const std::string& text) {
  GuardedBuffer johabField(kFieldSize, kUntouched);
  Convert(0, text, johabField);
  const auto johab = zepra::tools::HexToBytes(johabField.Contents().substr(0, 2 * text.size()));
  FUZZ_REQUIRE(johab.has_value());
  GuardedBuffer back(kFieldSize, kUntouched);
  Convert(1, *johab, back);
  std::string expected = zepra::tools::BytesToHex(text);
  expected.resize(kFieldSize, '\0');
  FUZZ_REQUIRE(back.Contents() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckAnyBytes(0, bytes);
  CheckAnyBytes(1, bytes);
  CheckRoundTrip(HangulTextFrom(data, size));
  return 0;
}
