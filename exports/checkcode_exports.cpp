// Exported entry points of the check codes: CRC-16 and LRC.
#include "checkcode/crc16.h"
#include "checkcode/hex_packing.h"
#include "checkcode/lrc.h"
#include "zepra.h"

extern "C" {

int ZEPRA_CALL Check_CRC(const unsigned char* high, const unsigned char* low,
                         const unsigned char* data, int length) {
  return zepra::checkcode::CheckCrc(*high, *low, data, length);
}

int ZEPRA_CALL make_CRC(unsigned char* highOut, unsigned char* lowOut, char* hexText,
                        int length) {
  return zepra::checkcode::MakeCrc(highOut, lowOut, hexText, length);
}

int ZEPRA_CALL Check_LRC(const char* data, int length, char* output) {
  return zepra::checkcode::CheckLrc(reinterpret_cast<const unsigned char*>(data), length,
                                    output);
}

}  // extern "C"
