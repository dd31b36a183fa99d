// DES on texts of bit characters: every permutation, XOR and S-box step is a table lookup.
#include "cardcrypt/des_engine.h"

#include <string_view>

#include "cardcrypt/des_tables.h"

namespace zepra::cardcrypt {
namespace {

constexpr int kBlockBits = 64;
constexpr int kHalfBits = 32;
constexpr int kKeyHalfBits = 28;
constexpr int kSBoxCount = 8;
constexpr int kSBoxStride = 256;  // bit characters of one box in SBoxText
constexpr int kSBoxRowStride = 64;

// The HexBitTable row of a digit, or null for anything else (lower case included).
const std::string_view* HexRow(char digit) {
  for (const auto& row : HexBitTable) {
    if (row[0] == digit) return &row;
  }
  return nullptr;
}

bool IsHexText(const char* text) {
  for (int d = 0; d < kDesTextLength; ++d) {
    if (HexRow(text[d]) == nullptr) return false;
  }
  return true;
}

// Scatters the 64 bits of a checked hex text: source bit 4d + j + 1 goes to the position
// the table gives, or nowhere for 0.
void ScatterHexText(const char* text, const std::array<std::uint16_t, kBlockBits>& scatter,
                    char* result) {
  for (int d = 0; d < kDesTextLength; ++d) {
    const std::string_view row = *HexRow(text[d]);
    for (int j = 0; j < 4; ++j) {
      const int position = scatter[4 * d + j];
      if (position != 0) result[position - 1] = row[1 + j];
    }
  }
}

char BitsToHexDigit(const char* bits) {
  for (const auto& row : HexBitTable) {
    if (row.substr(1) == std::string_view(bits, 4)) return row[0];
  }
  return '0';  // unreachable: every 4 bit characters of "0" and "1" have a row
}

char XorBits(char a, char b) { return a != b ? '1' : '0'; }

// Overwrites secret working text so that the compiler cannot drop the stores.
void Wipe(char* text, int length) {
  volatile char* target = text;
  for (int i = 0; i < length; ++i) target[i] = ' ';
}

}  // namespace

DesEngine::DesEngine() { ClearKey(); }

DesEngine::~DesEngine() { ClearKey(); }

DesStatus DesEngine::DesBlock(const char* text, char* output, DesMode mode) {
  switch (mode) {
    case DesMode::SetKey:
      if (!IsHexText(text)) return DesStatus::NotHexText;
      SetKey(text);
      return DesStatus::Done;
    case DesMode::Encipher:
    case DesMode::Decipher:
      if (!IsHexText(text)) return DesStatus::NotHexText;
      CryptBlock(text, output, mode == DesMode::Decipher);
      return DesStatus::Done;
    case DesMode::ClearKey:
      ClearKey();
      return DesStatus::Done;
  }
  return DesStatus::UnknownMode;
}

void DesEngine::SetKey(const char* key) {
  // PC-1 drops the parity bits; the halves are stored twice in a row so that each
  // rotation is a 28-character window read at the running shift.
  char chosen[2 * kKeyHalfBits];
  ScatterHexText(key, PermutedChoice1Scatter, chosen);
  char doubledHalves[4 * kKeyHalfBits];
  char* doubledLeft = doubledHalves;
  char* doubledRight = doubledHalves + 2 * kKeyHalfBits;
  for (int b = 0; b < kKeyHalfBits; ++b) {
    doubledLeft[b] = doubledLeft[kKeyHalfBits + b] = chosen[b];
    doubledRight[b] = doubledRight[kKeyHalfBits + b] = chosen[kKeyHalfBits + b];
  }

  int shift = 0;
  for (int iteration = 0; iteration < kDesIterations; ++iteration) {
    shift += ShiftSchedule[iteration];
    char* subkey = keySchedule_.data() + iteration * kSubkeyLength;
    for (int b = 0; b < kKeyHalfBits; ++b) {
      if (const int position = PermutedChoice2LeftScatter[b]; position != 0) {
        subkey[position - 1] = doubledLeft[shift + b];
      }
      if (const int position = PermutedChoice2RightScatter[b]; position != 0) {
        subkey[position - 1] = doubledRight[shift + b];
      }
    }
  }
  Wipe(chosen, sizeof chosen);
  Wipe(doubledHalves, sizeof doubledHalves);
}

void DesEngine::CryptBlock(const char* text, char* output, bool decipher) const {
  char halves[kBlockBits];  // L then R
  ScatterHexText(text, InitialPermutationScatter, halves);
  char left[kHalfBits];
  char right[kHalfBits];
  for (int b = 0; b < kHalfBits; ++b) {
    left[b] = halves[b];
    right[b] = halves[kHalfBits + b];
  }

  for (int step = 0; step < kDesIterations; ++step) {
    const int iteration = decipher ? kDesIterations - 1 - step : step;
    const char* subkey = keySchedule_.data() + iteration * kSubkeyLength;
    char newRight[kHalfBits];
    for (int s = 0; s < kSBoxCount; ++s) {
      char input[6];
      for (int k = 0; k < 6; ++k) {
        const int e = 6 * s + k;
        input[k] = XorBits(right[ExpansionGather[e] - 1], subkey[e]);
      }
      const int row = (input[0] == '1') * 2 + (input[5] == '1');
      const int column = (input[1] == '1') * 8 + (input[2] == '1') * 4 + (input[3] == '1') * 2 +
                         (input[4] == '1');
      const char* sboxOutput =
          SBoxText.data() + s * kSBoxStride + row * kSBoxRowStride + column * 4;
      for (int t = 0; t < 4; ++t) {
        const int position = PermutationPScatter[4 * s + t];
        newRight[position - 1] = XorBits(sboxOutput[t], left[position - 1]);
      }
    }
    for (int b = 0; b < kHalfBits; ++b) {
      left[b] = right[b];
      right[b] = newRight[b];
    }
  }

  // The halves change places before the final permutation: its source is R16 then L16.
  char preOutput[kBlockBits];
  for (int b = 0; b < kHalfBits; ++b) {
    preOutput[b] = right[b];
    preOutput[kHalfBits + b] = left[b];
  }
  char result[kBlockBits];
  for (int m = 0; m < kBlockBits; ++m) result[m] = preOutput[FinalPermutationGather[m] - 1];
  for (int d = 0; d < kDesTextLength; ++d) output[d] = BitsToHexDigit(result + 4 * d);
}

void DesEngine::ClearKey() { Wipe(keySchedule_.data(), static_cast<int>(keySchedule_.size())); }

}  // namespace zepra::cardcrypt
