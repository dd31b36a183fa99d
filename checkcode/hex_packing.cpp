// Hex text packing and make_CRC.
#include "checkcode/hex_packing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "checkcode/crc16.h"

namespace zepra::checkcode {
namespace {

constexpr int kWorkAreaSize = 512;

// Nibble value of an upper-case hex digit; any other character gives no bits.
unsigned char NibbleValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  return 0;
}

}  // namespace

void HexTextToBytes(const char* text, unsigned char* target, int count) {
  for (int i = 0; i < count; ++i) {
    target[i] = static_cast<unsigned char>(NibbleValue(text[2 * i]) << 4 |
                                           NibbleValue(text[2 * i + 1]));
  }
}

int MakeCrc(unsigned char* highOut, unsigned char* lowOut, char* text, int length) {
  std::uint16_t crc = 0;
  std::array<unsigned char, kWorkAreaSize> work{};
  // Piece k writes text positions below 512 * (k + 1), all of which earlier pieces or this
  // one have already read (they read up to 1024 * (k + 1)), so packing in pieces is exact.
  for (int done = 0; done < length;) {
    const int piece = std::min(kWorkAreaSize, length - done);
    work.fill(0);
    HexTextToBytes(text + 2 * done, work.data(), piece);
    std::memcpy(text + done, work.data(), static_cast<std::size_t>(piece));
    crc = ComputeCrc16(work.data(), piece, crc);
    done += piece;
  }
  *highOut = static_cast<unsigned char>(crc >> 8);
  *lowOut = static_cast<unsigned char>(crc & 0xFF);
  return 0;
}

}  // namespace zepra::checkcode
