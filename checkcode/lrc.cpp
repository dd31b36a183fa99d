// LRC of the terminal link.
#include "checkcode/lrc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zepra::checkcode {

unsigned char ComputeLrc(const unsigned char* data, int length) {
  if (length <= 0) return 0;
  const unsigned char* byte = data + 1;
  auto remaining = static_cast<std::size_t>(length);  // the count, not an index: no overflow
  // Eight bytes at a time; XOR does not care where in the word a byte sits.
  std::uint64_t wide = 0;
  for (; remaining >= 8; remaining -= 8, byte += 8) {
    std::uint64_t word;
    std::memcpy(&word, byte, sizeof word);
    wide ^= word;
  }
  wide ^= wide >> 32;
  wide ^= wide >> 16;
  wide ^= wide >> 8;
  auto check = static_cast<unsigned char>(wide);
  for (; remaining > 0; --remaining) check ^= *byte++;
  return check;
}

int CheckLrc(const unsigned char* data, int length, char* output) {
  // "%c" of the check byte: the byte itself, whatever its value, then the terminator.
  output[0] = static_cast<char>(ComputeLrc(data, length));
  output[1] = '\0';
  return 1;
}

}  // namespace zepra::checkcode
