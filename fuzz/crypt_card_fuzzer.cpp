// cryptCard: a track text scrambled keeps its shape and unscrambles to what the scrambler's
// rules give back (the account's trailing "F"s lost, the date's "F"s as spaces, the tail
// that the block's fill pushed out gone); a text is refused only for the reasons the
// header names; any text unscrambled is refused or restored; nothing is read past the 40
// source bytes nor written past the 40 target bytes.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/guarded_buffer.h"
#include "zepra.h"

namespace {

using zepra::fuzz::GuardedBuffer;

constexpr int kTrackLength = 40;
constexpr int kBlockLength = 16;
constexpr int kDateLength = 4;
constexpr int kLastSeparator = 24;
constexpr unsigned char kUntouched = 0xEE;

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool IsSymbol(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }
bool IsDigitOrLetter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

int SeparatorOf(const std::string& track) {
  const auto found = track.find('=');
  return found != std::string::npos && found <= kLastSeparator ? static_cast<int>(found) : -1;
}

bool AllZero(const GuardedBuffer& target) { return target.UntouchedFrom(0, 0); }

// cryptCard with the source in a heap block of exactly 40 bytes.
int Crypt(int mode, int index, const std::string& source, GuardedBuffer& target) {
  const std::vector<char> exact(source.begin(), source.end());
  const int result = cryptCard(mode, index, exact.data(), target.chars());
  FUZZ_REQUIRE(target.GuardIntact());
  return result;
}

// What unscrambling the scrambled `track` gives, by the scrambler's rules.
std::string RestoredTrack(const std::string& track, int separator) {
  const int block = std::min(separator, kBlockLength);
  const int scrambledSeparator = std::max(separator, kBlockLength);
  std::string account = track.substr(0, static_cast<std::size_t>(block));
  while (!account.empty() && account.back() == 'F') account.pop_back();
  std::string restored = account;
  if (separator > kBlockLength)
    restored += track.substr(kBlockLength, separator - kBlockLength);
  restored += '=';
  for (int q = 0; q < kDateLength; ++q) {
    const char c =
        static_cast<char>(std::toupper(static_cast<unsigned char>(track[separator + 1 + q])));
    restored += c == 'F' ? ' ' : c;
  }
  restored += track.substr(
      static_cast<std::size_t>(separator + 1 + kDateLength),
      static_cast<std::size_t>(kTrackLength - 1 - kDateLength - scrambledSeparator));
  restored.resize(kTrackLength, '\0');
  return restored;
}

void CheckScrambled(const std::string& track, int separator, const GuardedBuffer& scrambled) {
  const int out = std::max(separator, kBlockLength);
  const std::string text = scrambled.Contents();
  FUZZ_REQUIRE(std::all_of(text.begin(), text.begin() + kBlockLength, IsSymbol));
  if (separator > kBlockLength) {
    FUZZ_REQUIRE(text.compare(kBlockLength, separator - kBlockLength, track, kBlockLength,
                              separator - kBlockLength) == 0);
  }
  FUZZ_REQUIRE(text[out] == '=');
  FUZZ_REQUIRE(
      std::all_of(text.begin() + out + 1, text.begin() + out + 1 + kDateLength, IsSymbol));
  const int rest = kTrackLength - out - 1 - kDateLength;
  FUZZ_REQUIRE(
      text.compare(out + 1 + kDateLength, rest, track, separator + 1 + kDateLength, rest) == 0);
}

void CheckRoundTrip(int index, const std::string& track) {
  GuardedBuffer scrambled(kTrackLength, kUntouched);
  const int result = Crypt(1, index, track, scrambled);
  const int separator = SeparatorOf(track);
  if (separator < 0) {
    FUZZ_REQUIRE(result == -3 && AllZero(scrambled));
    return;
  }
  const int block = std::min(separator, kBlockLength);
  const bool refusable =
      !std::all_of(track.begin(), track.begin() + block, IsUpperHex) ||
      !std::all_of(track.begin() + separator + 1, track.begin() + separator + 1 + kDateLength,
                   [](char c) { return IsDigitOrLetter(c) || c == ' '; });
  if (refusable) {
    FUZZ_REQUIRE(result == -4 && AllZero(scrambled));
    return;
  }
  FUZZ_REQUIRE(result == 0);
  CheckScrambled(track, separator, scrambled);

  GuardedBuffer restored(kTrackLength, kUntouched);
  FUZZ_REQUIRE(Crypt(2, index, scrambled.Contents(), restored) == 0);
  FUZZ_REQUIRE(restored.Contents() == RestoredTrack(track, separator));
}

// Any text unscrambled: restored, or refused with the target all zero.
void CheckAnyUnscramble(int index, const std::string& track) {
  GuardedBuffer target(kTrackLength, kUntouched);
  const int result = Crypt(2, index, track, target);
  FUZZ_REQUIRE(result == 0 || ((result == -3 || result == -4) && AllZero(target)));
  FUZZ_REQUIRE(result != -3 || SeparatorOf(track) < 0);
}

}  // namespace

// Byte 0 picks the key index, the next 40 bytes are the track text (padded with "0").
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int index = data[0] % 100;
  std::string track(reinterpret_cast<const char*>(data + 1),
                    std::min<std::size_t>(size - 1, kTrackLength));
  track.resize(kTrackLength, '0');
  CheckRoundTrip(index, track);
  CheckAnyUnscramble(index, track);
  return 0;
}
