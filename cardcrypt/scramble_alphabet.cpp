// Symbol positions in the scramble alphabet.
#include "cardcrypt/scramble_alphabet.h"

#include "cardcrypt/track_keys.h"

namespace zepra::cardcrypt {

int SymbolToValue(char symbol, std::string_view alphabet) {
  const char capital =
      (symbol >= 'a' && symbol <= 'z') ? static_cast<char>(symbol - 'a' + 'A') : symbol;
  const bool isSymbol =
      (capital >= '0' && capital <= '9') || (capital >= 'A' && capital <= 'Z');
  if (!isSymbol) return kNotASymbol;
  const auto position = alphabet.find(capital);
  return position == std::string_view::npos ? kNotASymbol : static_cast<int>(position);
}

char ValueToSymbol(int value, std::string_view alphabet) {
  const int position = ((value % kAlphabetSize) + kAlphabetSize) % kAlphabetSize;
  return alphabet[position];
}

}  // namespace zepra::cardcrypt
