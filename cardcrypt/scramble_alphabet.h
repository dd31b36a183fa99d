// Positions of the 36 symbols in the scramble alphabet, for the shift of track characters.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zepra::cardcrypt {

inline constexpr int kNotASymbol = -1;

// The position 0 to 35 of a digit or letter in alphabet (a lower-case letter counts as its
// capital); kNotASymbol for any other character. Callers refuse such a character rather
// than shift it, so it never takes part in a sum that indexes the alphabet.
int SymbolToValue(char symbol, std::string_view alphabet);

// The symbol at position value, taken modulo 36 into 0 to 35 first, so that no value can
// index outside the alphabet.
char ValueToSymbol(int value, std::string_view alphabet);

// SymbolToValue for one alphabet as a table of every byte, built once per call of the
// scrambler so that each of its 40 symbol look-ups is one load rather than a search.
class SymbolValues {
 public:
  explicit SymbolValues(std::string_view alphabet);
  int operator()(char symbol) const { return values_[static_cast<unsigned char>(symbol)]; }

 private:
  std::array<std::int8_t, 256> values_;
};

}  // namespace zepra::cardcrypt
