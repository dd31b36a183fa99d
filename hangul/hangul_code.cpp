// Hangul code conversion of one code, through the look-ups derived from the tables.
#include "hangul/hangul_code.h"

#include "hangul/code_lookup.h"

namespace zepra::hangul {

int ConvertHangulCode(int direction, int code) {
  if (direction != kToJohab) return code_lookup::JohabToKs(code);
  if (code < 0 || code > 0xFFFF) return 0;
  return code_lookup::KsToJohab(code >> 8, code & 0xFF);
}

}  // namespace zepra::hangul
