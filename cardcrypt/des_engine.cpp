// DES on 32-bit halves: permutations by digit tables, each round eight S-box lookups.
#include "cardcrypt/des_engine.h"

#include <cstddef>

#include "cardcrypt/des_word_tables.h"

namespace zepra::cardcrypt {
namespace {

using des_words::Pair;
using des_words::Word;

// Turns 16 hex digits into a permuted 64-bit value, runs the DES rounds over it with a stored key
// schedule and writes 16 hex digits back. DesBlock is the way in: setting a key fills subkeys_,
// later blocks in either direction read it, and clearing wipes it. noKeyMask_ records whether a
// schedule is present, zero with a key and all ones after clearing. The rounds OR it into the
// S-box inputs, so without a key every lookup uses index 63 and the loop needs no branch.
constexpr Word kNoKey = 0xFFFFFFFF;
constexpr Word kHalfKeyMask = 0x0FFFFFFF;  // 28 bits

// ORs table[d][digit d] over the 16 digits of text. False, with nothing else done, when a
// character is not a hex digit.
bool PermuteHexText(const char* text, const des_words::DigitTable& table, Pair& permuted) {
  int invalid = 0;
  Pair result = 0;
  for (int d = 0; d < kDesTextLength; ++d) {
    const int value = des_words::kHexValue[static_cast<unsigned char>(text[d])];
    invalid |= value;  // -1 sets the sign bit
    // An invalid digit's -1 becomes 15 here, which keeps the index inside the table until the
    // check after the loop.
    result |= table[static_cast<std::size_t>(d)][static_cast<std::size_t>(value & 15)];
  }
  if (invalid < 0) return false;
  permuted = result;
  return true;
}

// Expects the upper four bits of half to be clear, since the right shift would bring them in. The
// mask removes what leaves bit 27: 0x08000000 rotated by 1 becomes 0x00000001.
Word RotateHalfKey(Word half, int shift) {
  return ((half << shift) | (half >> (28 - shift))) & kHalfKeyMask;
}

// Each 28-bit half is looked up as four groups of 7 bits, and the partial results are ORed
// together. The top group needs no mask because nothing stands above bit 27.
Pair ChooseSubkey(Word c, Word d) {
  const auto& pc2c = des_words::kPermutedChoice2C;
  const auto& pc2d = des_words::kPermutedChoice2D;
  return pc2c[0][c >> 21] | pc2c[1][(c >> 14) & 127] | pc2c[2][(c >> 7) & 127] |
         pc2c[3][c & 127] | pc2d[0][d >> 21] | pc2d[1][(d >> 14) & 127] |
         pc2d[2][(d >> 7) & 127] | pc2d[3][d & 127];
}

}  // namespace

DesEngine::~DesEngine() { ClearKey(); }

// Except when clearing, text must have 16 readable characters. It is read completely before output
// is written, so the two may be the same buffer. Text that is not hex leaves output and the
// current key as they were.
DesStatus DesEngine::DesBlock(const char* text, char* output, DesMode mode) {
  Pair permuted = 0;
  switch (mode) {
    case DesMode::SetKey:
      if (!PermuteHexText(text, des_words::kPermutedChoice1, permuted)) {
        return DesStatus::NotHexText;
      }
      SetKey(permuted);
      return DesStatus::Done;
    case DesMode::Encipher:
    case DesMode::Decipher:
      if (!PermuteHexText(text, des_words::kInitialPermutation, permuted)) {
        return DesStatus::NotHexText;
      }
      CryptBlock(permuted, output, mode == DesMode::Decipher);
      return DesStatus::Done;
    case DesMode::ClearKey:
      ClearKey();
      return DesStatus::Done;
  }
  return DesStatus::UnknownMode;
}

void DesEngine::SetKey(Pair permutedKey) {
  auto c = static_cast<Word>(permutedKey >> 32);
  auto d = static_cast<Word>(permutedKey);
  for (int iteration = 0; iteration < kDesIterations; ++iteration) {
    // The halves carry over from one iteration to the next, so the shifts add up and the subkeys
    // must be made in this order.
    const int shift = ShiftSchedule[static_cast<std::size_t>(iteration)];
    c = RotateHalfKey(c, shift);
    d = RotateHalfKey(d, shift);
    const Pair subkey = ChooseSubkey(c, d);
    subkeys_[static_cast<std::size_t>(2 * iteration)] = static_cast<Word>(subkey >> 32);
    subkeys_[static_cast<std::size_t>(2 * iteration + 1)] = static_cast<Word>(subkey);
  }
  noKeyMask_ = 0;
}

void DesEngine::CryptBlock(Pair permutedBlock, char* output, bool decipher) const {
  const auto& sp = des_words::kSBoxThenP;
  auto left = static_cast<Word>(permutedBlock >> 32);
  auto right = static_cast<Word>(permutedBlock);
  for (int step = 0; step < kDesIterations; ++step) {
    // Deciphering is the same rounds with the subkeys in reverse: with 16 iterations, step 0 uses
    // subkey 15.
    const int iteration = decipher ? kDesIterations - 1 - step : step;
    const Word* subkey = subkeys_.data() + 2 * iteration;
    const Word odd = (right ^ subkey[0]) | noKeyMask_;  // S1, S3, S5, S7
    // Rotating by 4 brings the even boxes' six-bit groups to the same shifts as the odd ones.
    // Neighbouring groups therefore share two bits, which does the work of DES's expansion without
    // a table.
    const Word even = (des_words::RotateLeft(right, 4) ^ subkey[1]) | noKeyMask_;
    const Word f = sp[0][odd >> 26] ^ sp[2][(odd >> 18) & 63] ^ sp[4][(odd >> 10) & 63] ^
                   sp[6][(odd >> 2) & 63] ^ sp[1][even >> 26] ^ sp[3][(even >> 18) & 63] ^
                   sp[5][(even >> 10) & 63] ^ sp[7][(even >> 2) & 63];
    const Word newRight = left ^ f;
    left = right;
    right = newRight;
  }
  // The halves change places before the final permutation: its source is R16 then L16.
  const Pair preOutput = Pair{right} << 32 | left;
  Pair result = 0;
  for (int nibble = 0; nibble < 16; ++nibble) {
    result |= des_words::kFinalPermutation[static_cast<std::size_t>(nibble)]
                                          [(preOutput >> (60 - 4 * nibble)) & 15];
  }
  // Digits are written from the highest nibble down, exactly 16 of them; no terminating NUL is
  // added.
  for (int d = 0; d < kDesTextLength; ++d) {
    output[d] = HexBitTable[(result >> (60 - 4 * d)) & 15][0];
  }
}

void DesEngine::ClearKey() {
  // Volatile, so that the stores of a schedule about to die are not dropped.
  volatile Word* words = subkeys_.data();
  for (std::size_t i = 0; i < subkeys_.size(); ++i) words[i] = 0;
  noKeyMask_ = kNoKey;
}

KeyScheduleText DesEngine::KeySchedule() const {
  KeyScheduleText text;
  for (int iteration = 0; iteration < kDesIterations; ++iteration) {
    const Pair subkey = Pair{subkeys_[static_cast<std::size_t>(2 * iteration)]} << 32 |
                        subkeys_[static_cast<std::size_t>(2 * iteration + 1)];
    // Bits are numbered from 1, as in the standard, hence the -1 in the index: with 48 bits to a
    // subkey, bit 1 of the second subkey lands at 48.
    for (int m = 1; m <= kSubkeyLength; ++m) {
      const char bit = (subkey & des_words::SubkeyBit(m)) != 0 ? '1' : '0';
      text[static_cast<std::size_t>(iteration * kSubkeyLength + m - 1)] =
          noKeyMask_ != 0 ? ' ' : bit;
    }
  }
  return text;
}

}  // namespace zepra::cardcrypt
