// Bitwise CRC-16/XMODEM and XOR.
#include "tools/common/check_codes.h"

namespace zepra::tools {

// Computes two check values, each in one pass from 0, so empty input gives 0. The CRC brings each
// byte in at the top of the register and shifts it through bit by bit.
std::uint16_t Crc16Xmodem(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

unsigned char XorOf(std::string_view bytes) {
  unsigned char check = 0;
  for (const char c : bytes) check ^= static_cast<unsigned char>(c);
  return check;
}

}  // namespace zepra::tools
