// Track scrambling: DES on the account block, then a shift of every scrambled character in
// the 36-symbol alphabet; the separator and the rest of the track keep their places.
#include "cardcrypt/track_scrambler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "cardcrypt/des_engine.h"
#include "cardcrypt/scramble_alphabet.h"

namespace zepra::cardcrypt {
namespace {

constexpr char kSeparator = '=';
constexpr int kLastSeparatorPosition = 24;  // an account part has at most 24 characters
constexpr int kBlockLength = kDesTextLength;
constexpr int kDateLength = 4;
constexpr char kFill = 'F';  // pads the block; stands for a space in the date group

using Track = char[kTrackLength];

int FindSeparator(const char* source) {
  for (int position = 0; position <= kLastSeparatorPosition; ++position) {
    if (source[position] == kSeparator) return position;
  }
  return -1;
}

// Shifts the characters forward (or back) by the values of the first key characters.
// False when a character is not a symbol of the alphabet.
bool ShiftSymbols(std::span<const char> text, std::string_view key, bool back,
                  std::string_view alphabet, const SymbolValues& values, char* shifted) {
  for (std::size_t p = 0; p < text.size(); ++p) {
    const int value = values(text[p]);
    if (value == kNotASymbol) return false;
    const int keyValue = values(key[p]);
    shifted[p] = back ? ValueToSymbol(value - keyValue + kAlphabetSize, alphabet)
                      : ValueToSymbol(value + keyValue, alphabet);
  }
  return true;
}

int Scramble(const char* source, int separator, std::string_view key, std::string_view alphabet,
             const SymbolValues& values, Track& result) {
  char block[kBlockLength];
  const int blockLength = std::min(separator, kBlockLength);
  std::fill(std::copy(source, source + blockLength, block), block + kBlockLength, kFill);
  char date[kDateLength];
  std::replace_copy(source + separator + 1, source + separator + 1 + kDateLength, date, ' ',
                    kFill);

  // The key texts were checked when the table was built, so only the block can be refused.
  // The engine's schedule is wiped when it goes out of scope, on every return.
  DesEngine engine;
  char enciphered[kBlockLength];
  if (engine.DesBlock(key.data(), nullptr, DesMode::SetKey) != DesStatus::Done ||
      engine.DesBlock(block, enciphered, DesMode::Encipher) != DesStatus::Done) {
    return kCryptBadCharacter;
  }
  const int outSeparator = std::max(separator, kBlockLength);
  if (!ShiftSymbols(enciphered, key, false, alphabet, values, result) ||
      !ShiftSymbols(date, key, false, alphabet, values, result + outSeparator + 1)) {
    return kCryptBadCharacter;
  }
  // Account characters beyond the block travel in clear; for a shorter account part the
  // block's fill pushes the tail of the source out of the 40 characters.
  if (separator > kBlockLength) {
    std::copy(source + kBlockLength, source + separator, result + kBlockLength);
  }
  result[outSeparator] = kSeparator;
  const int restStart = outSeparator + 1 + kDateLength;
  std::copy(source + separator + 1 + kDateLength,
            source + separator + 1 + kDateLength + (kTrackLength - restStart),
            result + restStart);
  return kCryptDone;
}

int Unscramble(const char* source, int separator, std::string_view key,
               std::string_view alphabet, const SymbolValues& values, Track& result) {
  // Scrambling always writes 16 block characters before the "=".
  if (separator < kBlockLength) return kCryptBadCharacter;
  char block[kBlockLength];
  char date[kDateLength];
  if (!ShiftSymbols({source, kBlockLength}, key, true, alphabet, values, block) ||
      !ShiftSymbols({source + separator + 1, kDateLength}, key, true, alphabet, values, date)) {
    return kCryptBadCharacter;
  }
  std::replace(date, date + kDateLength, kFill, ' ');

  DesEngine engine;
  char deciphered[kBlockLength];
  if (engine.DesBlock(key.data(), nullptr, DesMode::SetKey) != DesStatus::Done ||
      engine.DesBlock(block, deciphered, DesMode::Decipher) != DesStatus::Done) {
    return kCryptBadCharacter;
  }
  // The fill cannot be told from account characters "F" at the end of the block.
  int accountLength = kBlockLength;
  while (accountLength > 0 && deciphered[accountLength - 1] == kFill) --accountLength;

  char* out = std::copy(deciphered, deciphered + accountLength, result);
  out = std::copy(source + kBlockLength, source + separator, out);
  *out++ = kSeparator;
  out = std::copy(date, date + kDateLength, out);
  std::copy(source + separator + 1 + kDateLength, source + kTrackLength, out);
  return kCryptDone;
}

}  // namespace

int CryptCard(int mode, int index, const char* source, char* target, const TrackKeys& keys) {
  if (mode != kScramble && mode != kUnscramble) return kCryptBadMode;
  if (index < 0 || index >= kTrackKeyCount) return kCryptBadIndex;
  std::memset(target, 0, kTrackLength);
  const int separator = FindSeparator(source);
  if (separator < 0) return kCryptNoSeparator;

  // Built whole here and copied only on success: a refusal leaves target all zero.
  Track result = {};
  const std::string_view key = keys.table[static_cast<std::size_t>(index)];
  const SymbolValues values(keys.alphabet);
  const int outcome = mode == kScramble
                          ? Scramble(source, separator, key, keys.alphabet, values, result)
                          : Unscramble(source, separator, key, keys.alphabet, values, result);
  if (outcome == kCryptDone) std::memcpy(target, result, kTrackLength);
  return outcome;
}

int CryptCard(int mode, int index, const char* source, char* target) {
  return CryptCard(mode, index, source, target, ProvisionedTrackKeys());
}

}  // namespace zepra::cardcrypt
