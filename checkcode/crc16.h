// CRC-16/XMODEM: the check of the framed host exchange and of make_CRC / Check_CRC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zepra::checkcode {

// Slice k, entry x: the register after byte x followed by k zero bytes, from a zero
// register. Eight slices let one step take eight bytes.
using CrcSliceTables = std::array<std::array<std::uint16_t, 256>, 8>;
extern const CrcSliceTables CrcSlices;

// The first slice, the byte table: entry i is i in the high byte of a zero register,
// shifted left eight times, each carry followed by an XOR with the polynomial 0x1021.
extern const std::array<std::uint16_t, 256>& CrcTable;

// Check of length bytes (none when length <= 0), continuing from register `initial`, so a
// long input can be checked in pieces.
std::uint16_t ComputeCrc16(const unsigned char* data, int length, std::uint16_t initial = 0);

// Whether the check of the data equals expected[0] * 256 + expected[1].
[[nodiscard]] bool MatchCrc16(const unsigned char* expected, const unsigned char* data,
                              int length);

// The exported Check_CRC: 0 when the check of the data equals high * 256 + low, -1 if not.
int CheckCrc(unsigned char high, unsigned char low, const unsigned char* data, int length);

// The exported make_CRC: packs 2 * length characters over the start of text (as
// HexTextToBytes), stores the CRC-16 of the packed bytes (high byte, low byte) and returns
// 0. Characters from position length on keep what they were. Any positive length is safe,
// 512 and more included; a length <= 0 packs nothing (both outputs 0x00, text untouched).
int MakeCrc(unsigned char* highOut, unsigned char* lowOut, char* text, int length);

}  // namespace zepra::checkcode
