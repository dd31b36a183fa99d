// Hex text packing: two characters to one byte, high nibble first.
#include "checkcode/hex_packing.h"

#include <array>
#include <cstddef>

namespace zepra::checkcode {
namespace {

// Nibble value of each character: "0"-"9" and upper-case "A"-"F" give their value, every
// other character (lower case included) gives no bits.
constexpr std::array<unsigned char, 256> NibbleTable() {
  std::array<unsigned char, 256> table{};
  for (int c = '0'; c <= '9'; ++c) {
    table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - '0');
  }
  for (int c = 'A'; c <= 'F'; ++c) {
    table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 'A' + 10);
  }
  return table;
}

constexpr std::array<unsigned char, 256> kNibble = NibbleTable();

}  // namespace

void HexTextToBytes(const char* text, unsigned char* target, int count) {
  if (count <= 0) return;
  const auto* characters = reinterpret_cast<const unsigned char*>(text);
  const auto bytes = static_cast<std::size_t>(count);
  // Byte i reads characters 2i and 2i + 1, which no earlier byte has written: packing
  // over the text itself gives the same bytes as packing into a separate area.
  for (std::size_t i = 0; i < bytes; ++i) {
    target[i] = static_cast<unsigned char>(kNibble[characters[2 * i]] << 4 |
                                           kNibble[characters[2 * i + 1]]);
  }
}

}  // namespace zepra::checkcode
