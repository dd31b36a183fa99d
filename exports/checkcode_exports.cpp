// Exported entry points of the check codes: CRC-16 and LRC.
#include "checkcode/crc16.h"
#include "checkcode/hex_packing.h"
#include "checkcode/lrc.h"
#include "zepra.h"

extern "C" {

// A null pointer is a mismatch: there is no check to compare.
int ZEPRA_CALL Check_CRC(const unsigned char* high, const unsigned char* low,
                         const unsigned char* data, int length) noexcept {
  if (high == nullptr || low == nullptr || data == nullptr) return -1;
  return zepra::checkcode::CheckCrc(*high, *low, data, length);
}

// make_CRC has no failure result: with a null pointer it still returns 0, and writes
// nothing, not even the other outputs.
int ZEPRA_CALL make_CRC(unsigned char* highOut, unsigned char* lowOut, char* hexText,
                        int length) noexcept {
  if (highOut == nullptr || lowOut == nullptr || hexText == nullptr) return 0;
  return zepra::checkcode::MakeCrc(highOut, lowOut, hexText, length);
}

// 0 characters written for a null pointer.
int ZEPRA_CALL Check_LRC(const char* data, int length, char* output) noexcept {
  if (data == nullptr || output == nullptr) return 0;
  return zepra::checkcode::CheckLrc(reinterpret_cast<const unsigned char*>(data), length,
                                    output);
}

}  // extern "C"
