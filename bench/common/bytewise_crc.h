// The reference CRC-16/XMODEM: the plain byte-wise table loop that any client writes, one
// lookup, one shift and two XORs per byte (polynomial 0x1021, initial 0, no reflection).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zepra::bench {

inline constexpr std::array<std::uint16_t, 256> kBytewiseCrcTable = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned value = i << 8;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1;
    table[i] = static_cast<std::uint16_t>(value);
  }
  return table;
}();

inline std::uint16_t BytewiseCrc16(const unsigned char* data, std::size_t length) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < length; ++i) {
    crc = static_cast<std::uint16_t>(kBytewiseCrcTable[(crc >> 8) ^ data[i]] ^ (crc << 8));
  }
  return crc;
}

}  // namespace zepra::bench
