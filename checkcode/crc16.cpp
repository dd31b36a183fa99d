// Table-driven CRC-16/XMODEM: one lookup, one shift and two XORs per byte.
#include "checkcode/crc16.h"

namespace zepra::checkcode {

std::uint16_t ComputeCrc16(const unsigned char* data, int length, std::uint16_t initial) {
  std::uint16_t crc = initial;
  for (int i = 0; i < length; ++i) {
    crc = static_cast<std::uint16_t>(CrcTable[((crc >> 8) ^ data[i]) & 0xFF] ^ (crc << 8));
  }
  return crc;
}

int MatchCrc16(const unsigned char* expected, const unsigned char* data, int length) {
  const auto wanted = static_cast<std::uint16_t>(expected[0] * 256 + expected[1]);
  return ComputeCrc16(data, length) == wanted ? 1 : 0;
}

int CheckCrc(unsigned char high, unsigned char low, const unsigned char* data, int length) {
  const auto wanted = static_cast<std::uint16_t>(high * 256 + low);
  return ComputeCrc16(data, length) == wanted ? 0 : -1;
}

}  // namespace zepra::checkcode
