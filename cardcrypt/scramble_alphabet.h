// Positions of the 36 symbols in the scramble alphabet, for the shift of track characters.
#pragma once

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

}  // namespace zepra::cardcrypt
