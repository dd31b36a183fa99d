// CRC-16/XMODEM by slicing: eight table lookups per eight bytes, with no chain of
// dependent lookups between them; the byte table finishes what is left over.
#include "checkcode/crc16.h"

#include "checkcode/hex_packing.h"

namespace zepra::checkcode {
namespace {

// The register after `count` more bytes, from `crc`.
std::uint16_t Crc16Update(std::uint16_t crc, const unsigned char* data, std::size_t count) {
  const CrcSliceTables& t = CrcSlices;
  // The register folds into the first two bytes of each step; every byte then adds the
  // check of itself followed by the zero bytes up to the step's end.
  for (; count >= 8; count -= 8, data += 8) {
    crc = static_cast<std::uint16_t>(t[7][(crc >> 8) ^ data[0]] ^ t[6][(crc & 0xFF) ^ data[1]] ^
                                     t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^
                                     t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
  }
  for (; count > 0; --count, ++data) {
    crc = static_cast<std::uint16_t>(t[0][(crc >> 8) ^ *data] ^ (crc << 8));
  }
  return crc;
}

}  // namespace

std::uint16_t ComputeCrc16(const unsigned char* data, int length, std::uint16_t initial) {
  if (length <= 0) return initial;
  return Crc16Update(initial, data, static_cast<std::size_t>(length));
}

bool MatchCrc16(const unsigned char* expected, const unsigned char* data, int length) {
  const auto wanted = static_cast<std::uint16_t>(expected[0] * 256 + expected[1]);
  return ComputeCrc16(data, length) == wanted;
}

int CheckCrc(unsigned char high, unsigned char low, const unsigned char* data, int length) {
  const auto wanted = static_cast<std::uint16_t>(high * 256 + low);
  return ComputeCrc16(data, length) == wanted ? 0 : -1;
}

int MakeCrc(unsigned char* highOut, unsigned char* lowOut, char* text, int length) {
  auto* packed = reinterpret_cast<unsigned char*>(text);
  HexTextToBytes(text, packed, length);  // nothing when length <= 0
  const std::uint16_t crc = ComputeCrc16(packed, length);
  *highOut = static_cast<unsigned char>(crc >> 8);
  *lowOut = static_cast<unsigned char>(crc & 0xFF);
  return 0;
}

}  // namespace zepra::checkcode
