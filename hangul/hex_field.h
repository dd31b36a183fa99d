// The exported Hcdcv: Hangul text conversion handed back as a 128-byte hex text field.
#pragma once

namespace zepra::hangul {

constexpr int kHexFieldSize = 128;
constexpr int kHexFieldMaxBytes = kHexFieldSize / 2;

// Converts length bytes of source into target (ConvertHangulText), then replaces the first
// 128 bytes of target with the hex text of target's first length bytes followed by zero
// bytes, and returns 0. Bytes the conversion did not write are rendered as they stood
// before the call. A length over 64 converts and renders the first 64 bytes; a length
// <= 0 converts nothing and leaves 128 zero bytes. target: at least 128 bytes.
int ConvertToHexField(int direction, const unsigned char* source, unsigned char* target,
                      int length);

}  // namespace zepra::hangul
