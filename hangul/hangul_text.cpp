// Hangul text conversion: a walk over the source that converts lead-byte pairs.
#include "hangul/hangul_text.h"

#include "hangul/code_lookup.h"
#include "hangul/hangul_code.h"

namespace zepra::hangul {
namespace {

constexpr unsigned char kSpace = 0x20;

// Whether b begins a two-byte code that the walk converts: a syllable or letter row of
// KS X 1001 towards Johab, any byte from 0x80 from Johab.
template <bool kTowardsJohab>
constexpr bool IsLeadByte(unsigned char b) {
  using code_lookup::kJamoFirstByte, code_lookup::kSyllableFirstByte,
      code_lookup::kSyllableLastFirstByte;
  if constexpr (kTowardsJohab) {
    return (b >= kSyllableFirstByte && b <= kSyllableLastFirstByte) || b == kJamoFirstByte;
  }
  return b >= 0x80;
}

// One walk per direction, so that the direction is not tested again for every byte.
template <bool kTowardsJohab>
void Walk(const unsigned char* source, unsigned char* target, int length) {
  int written = 0;
  for (int i = 0; i < length;) {
    const unsigned char b = source[i];
    if (!IsLeadByte<kTowardsJohab>(b)) {
      target[written++] = b;
      i += 1;
      continue;
    }
    if (i + 1 == length) {  // a lone lead byte at the end: nothing after it is read
      target[written++] = b;
      break;
    }
    const unsigned char t = source[i + 1];
    if (t == 0) {
      target[written++] = b;
      i += 2;
      continue;
    }
    // A pair that ends at the last input byte is converted like any other, so a text that
    // ends in a Hangul character keeps it. A terminal message that ends in a lead byte and
    // the ETX loses nothing either: no code has 0x03 as its second byte, so the lead byte
    // becomes a space and the ETX is copied as a byte of its own.
    const int converted =
        kTowardsJohab ? code_lookup::KsToJohab(b, t) : code_lookup::JohabToKs(b * 256 + t);
    if (converted == 0) {
      target[written++] = kSpace;
      i += 1;
      continue;
    }
    target[written++] = static_cast<unsigned char>(converted >> 8);
    target[written++] = static_cast<unsigned char>(converted & 0xFF);
    i += 2;
  }
}

}  // namespace

int ConvertHangulText(int direction, const unsigned char* source, unsigned char* target,
                      int length) {
  if (direction == kToJohab) {
    Walk<true>(source, target, length);
  } else {
    Walk<false>(source, target, length);
  }
  return 0;
}

}  // namespace zepra::hangul
