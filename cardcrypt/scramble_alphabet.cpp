// Symbol positions in the scramble alphabet.
#include "cardcrypt/scramble_alphabet.h"

#include <cstddef>

#include "cardcrypt/track_keys.h"

namespace zepra::cardcrypt {

int SymbolToValue(char symbol, std::string_view alphabet) {
  // Folding comes first so that one search for the capital serves both cases: "k" is looked up as
  // "K".
  const char capital =
      (symbol >= 'a' && symbol <= 'z') ? static_cast<char>(symbol - 'a' + 'A') : symbol;
  // Tested before the search, so a character such as "=" or a space is refused even when the
  // alphabet text contains it.
  const bool isSymbol =
      (capital >= '0' && capital <= '9') || (capital >= 'A' && capital <= 'Z');
  if (!isSymbol) return kNotASymbol;
  const auto position = alphabet.find(capital);
  return position == std::string_view::npos ? kNotASymbol : static_cast<int>(position);
}

SymbolValues::SymbolValues(std::string_view alphabet) {
  // Bytes the loop below never sets keep this value, which makes the table refuse the same
  // characters as SymbolToValue.
  values_.fill(kNotASymbol);
  // Backwards, so that a symbol that stands twice keeps its first position, as find gives.
  for (auto position = static_cast<int>(alphabet.size()) - 1; position >= 0; --position) {
    const char symbol = alphabet[static_cast<std::size_t>(position)];
    const bool isSymbol = (symbol >= '0' && symbol <= '9') || (symbol >= 'A' && symbol <= 'Z');
    if (!isSymbol) continue;
    values_[static_cast<unsigned char>(symbol)] = static_cast<std::int8_t>(position);
    if (symbol >= 'A' && symbol <= 'Z') {
      values_[static_cast<unsigned char>(symbol - 'A' + 'a')] =
          static_cast<std::int8_t>(position);
    }
  }
}

char ValueToSymbol(int value, std::string_view alphabet) {
  // In C++ the remainder of a negative value is zero or negative, hence the added 36 and the
  // second remainder: -1 gives 35, and 40 gives 4.
  const int position = ((value % kAlphabetSize) + kAlphabetSize) % kAlphabetSize;
  return alphabet[static_cast<std::size_t>(position)];
}

}  // namespace zepra::cardcrypt
