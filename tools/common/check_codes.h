// The check codes as the simulators compute them: bit by bit, apart from the library's
// table-driven code, so that a simulator catches a fault of the library instead of sharing it.
#pragma once

#include <cstdint>
#include <string_view>

namespace zepra::tools {

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection): 0x31C3 for "123456789".
std::uint16_t Crc16Xmodem(std::string_view bytes);

// XOR of all bytes.
unsigned char XorOf(std::string_view bytes);

}  // namespace zepra::tools
