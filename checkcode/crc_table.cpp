// The constant tables of CRC-16/XMODEM (polynomial 0x1021, MSB first): the 256-entry
// byte table, and the further slices derived from it for eight bytes per step.
#include <string_view>

#include "checkcode/crc16.h"

namespace zepra::checkcode {
namespace {

// Entry i: i in the high byte of a zero register, shifted left eight times, each carry
// followed by an XOR with the polynomial.
constexpr std::array<std::uint16_t, 256> ByteTable() {
  constexpr unsigned kPolynomial = 0x1021;
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned reg = i << 8;
    for (int bit = 0; bit < 8; ++bit)
      reg = (reg & 0x8000) ? (reg << 1) ^ kPolynomial : reg << 1;
    table[i] = static_cast<std::uint16_t>(reg);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kByteTable = ByteTable();

// One byte a step through the table, as the framed exchange's check is defined.
constexpr std::uint16_t ByteWiseCrc(std::string_view text) {
  std::uint16_t crc = 0;
  for (const char c : text) {
    crc = static_cast<std::uint16_t>(kByteTable[(crc >> 8) ^ static_cast<unsigned char>(c)] ^
                                     (crc << 8));
  }
  return crc;
}

// The published check value of CRC-16/XMODEM.
static_assert(ByteWiseCrc("123456789") == 0x31C3);

// Slice k, entry x: the register after byte x and then k zero bytes, from a zero register.
constexpr CrcSliceTables DeriveSlices(const std::array<std::uint16_t, 256>& byteTable) {
  CrcSliceTables slices{};
  slices[0] = byteTable;
  for (std::size_t k = 1; k < slices.size(); ++k) {
    for (std::size_t x = 0; x < 256; ++x) {
      const std::uint16_t previous = slices[k - 1][x];
      slices[k][x] = static_cast<std::uint16_t>(byteTable[previous >> 8] ^ (previous << 8));
    }
  }
  return slices;
}

}  // namespace

constinit const CrcSliceTables CrcSlices = DeriveSlices(kByteTable);
constinit const std::array<std::uint16_t, 256>& CrcTable = CrcSlices[0];

}  // namespace zepra::checkcode
