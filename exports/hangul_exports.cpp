// Exported entry point of the Hangul code conversion.
#include "hangul/hex_field.h"
#include "zepra.h"

extern "C" {

int ZEPRA_CALL Hcdcv(int direction, const char* source, char* target, int length) {
  return zepra::hangul::ConvertToHexField(direction,
                                          reinterpret_cast<const unsigned char*>(source),
                                          reinterpret_cast<unsigned char*>(target), length);
}

}  // extern "C"
