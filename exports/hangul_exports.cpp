// Exported entry point of the Hangul code conversion.
#include "hangul/hex_field.h"
#include "zepra.h"

extern "C" {

// Hcdcv has no failure result: with a null pointer it returns 0 and writes nothing.
int ZEPRA_CALL Hcdcv(int direction, const char* source, char* target, int length) noexcept {
  if (source == nullptr || target == nullptr) return 0;
  return zepra::hangul::ConvertToHexField(direction,
                                          reinterpret_cast<const unsigned char*>(source),
                                          reinterpret_cast<unsigned char*>(target), length);
}

}  // extern "C"
