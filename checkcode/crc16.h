// CRC-16/XMODEM: the check of the framed host exchange and of make_CRC / Check_CRC.
#pragma once

#include <array>
#include <cstdint>

namespace zepra::checkcode {

// Entry i: i in the high byte of a zero register, shifted left eight times, each carry
// followed by an XOR with the polynomial 0x1021.
extern const std::array<std::uint16_t, 256> CrcTable;

// Check of length bytes (none when length <= 0), continuing from register `initial`, so a
// long input can be checked in pieces.
std::uint16_t ComputeCrc16(const unsigned char* data, int length, std::uint16_t initial = 0);

// 1 when the check of the data equals expected[0] * 256 + expected[1], else 0.
int MatchCrc16(const unsigned char* expected, const unsigned char* data, int length);

// The exported Check_CRC: 0 when the check of the data equals high * 256 + low, -1 if not.
int CheckCrc(unsigned char high, unsigned char low, const unsigned char* data, int length);

}  // namespace zepra::checkcode
