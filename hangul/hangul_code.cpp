// Hangul code conversion: table look-up towards Johab, binary search and scan back.
#include "hangul/hangul_code.h"

#include <algorithm>
#include <cstdint>

#include "hangul/hangul_tables.h"
#include "hangul/johab_field_check.h"

namespace zepra::hangul {
namespace {

constexpr int kSyllableFirstByte = 0xB0;      // row 16
constexpr int kSyllableLastFirstByte = 0xC8;  // row 40
constexpr int kSecondByteFirst = 0xA1;        // column 1
constexpr int kSecondByteLast = 0xFE;         // column 94
constexpr int kJamoFirstByte = 0xA4;          // row 4
constexpr int kJamoLastSecondByte = 0xD3;     // column 51, the last letter with a Johab code
constexpr int kFirstSyllable = 0xB0A1;
constexpr int kFirstJamo = 0xA4A1;

int KsToJohab(int code) {
  if (code < 0 || code > 0xFFFF) return 0;
  const int first = code >> 8;
  const int second = code & 0xFF;
  int johab = 0;
  if (first == kJamoFirstByte && second >= kSecondByteFirst && second <= kJamoLastSecondByte) {
    johab = JamoTable[static_cast<std::size_t>(second - kSecondByteFirst)];
  } else if (first >= kSyllableFirstByte && first <= kSyllableLastFirstByte &&
             second >= kSecondByteFirst && second <= kSecondByteLast) {
    johab = SyllableTable[static_cast<std::size_t>(
        (first - kSyllableFirstByte) * kSyllableRowLength + (second - kSecondByteFirst))];
  }
  return JohabFieldCheck(johab);
}

int JohabToKs(int code) {
  const auto syllable = std::lower_bound(SyllableTable.begin(), SyllableTable.end(), code);
  if (syllable != SyllableTable.end() && *syllable == code) {
    const int n = static_cast<int>(syllable - SyllableTable.begin());
    return (n / kSyllableRowLength) * 256 + (n % kSyllableRowLength) + kFirstSyllable;
  }
  const auto letter = std::find(JamoTable.begin(), JamoTable.end(), code);
  if (letter != JamoTable.end()) {
    return kFirstJamo + static_cast<int>(letter - JamoTable.begin());
  }
  return 0;
}

}  // namespace

int ConvertHangulCode(int direction, int code) {
  return direction == kToJohab ? KsToJohab(code) : JohabToKs(code);
}

}  // namespace zepra::hangul
