// make_CRC, Check_CRC and Check_LRC on any bytes: make_CRC packs as its hex rule says,
// Check_CRC accepts make_CRC's own result for the packed bytes and refuses any other, the
// checks agree with a plain bitwise CRC-16/XMODEM and XOR, and no output is written
// beyond its documented size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/guarded_buffer.h"
#include "tools/common/check_codes.h"
#include "zepra.h"

namespace {

using zepra::fuzz::GuardedBuffer;

// CRC-16/XMODEM bit by bit, the tools' own, apart from the library's table-driven code.
std::uint16_t BitwiseCrc16(const unsigned char* data, std::size_t length) {
  return zepra::tools::Crc16Xmodem(
      std::string_view(reinterpret_cast<const char*>(data), length));
}

// An upper-case hex digit's value; any other character gives no bits.
unsigned char Nibble(unsigned char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  return 0;
}

void CheckMakeCrc(const std::uint8_t* data, std::size_t size) {
  const int length = static_cast<int>(size / 2);
  GuardedBuffer text(2 * static_cast<std::size_t>(length), 0);
  std::copy(data, data + text.size(), text.data());
  GuardedBuffer high(1, 0xEE), low(1, 0xEE);
  FUZZ_REQUIRE(make_CRC(high.data(), low.data(), text.chars(), length) == 0);
  FUZZ_REQUIRE(text.GuardIntact() && high.GuardIntact() && low.GuardIntact());

  for (int i = 0; i < length; ++i) {
    FUZZ_REQUIRE(text[i] == (Nibble(data[2 * i]) << 4 | Nibble(data[2 * i + 1])));
    FUZZ_REQUIRE(text[length + i] == data[length + i]);  // the rest of the text stays
  }
  const std::uint16_t crc = BitwiseCrc16(text.data(), static_cast<std::size_t>(length));
  FUZZ_REQUIRE(high[0] == crc >> 8 && low[0] == (crc & 0xFF));

  FUZZ_REQUIRE(Check_CRC(high.data(), low.data(), text.data(), length) == 0);
  const unsigned char otherHigh = high[0] ^ 0x01;
  FUZZ_REQUIRE(Check_CRC(&otherHigh, low.data(), text.data(), length) == -1);
}

// The first two bytes as the expected check of the rest.
void CheckCheckCrc(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 2) return;
  const int length = static_cast<int>(bytes.size() - 2);
  const bool matches = BitwiseCrc16(bytes.data() + 2, bytes.size() - 2) ==
                       static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  FUZZ_REQUIRE(Check_CRC(&bytes[0], &bytes[1], bytes.data() + 2, length) == (matches ? 0 : -1));
}

// The whole input as a message whose last byte is the one behind the XORed bytes.
void CheckLrc(const std::vector<unsigned char>& bytes) {
  if (bytes.empty()) return;
  const int length = static_cast<int>(bytes.size() - 1);
  unsigned char check = 0;
  for (std::size_t i = 1; i < bytes.size(); ++i) check ^= bytes[i];
  GuardedBuffer output(2, 0xEE);
  FUZZ_REQUIRE(Check_LRC(reinterpret_cast<const char*>(bytes.data()), length, output.chars()) ==
               1);
  FUZZ_REQUIRE(output.GuardIntact());
  FUZZ_REQUIRE(output[0] == check && output[1] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);  // exactly the input's size
  CheckMakeCrc(data, size);
  CheckCheckCrc(bytes);
  CheckLrc(bytes);
  return 0;
}
