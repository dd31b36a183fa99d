// Exported entry point of the Hangul code conversion.
#include "hangul/hex_field.h"
#include "trace/export_trace.h"
#include "zepra.h"

extern "C" {

// Hcdcv has no failure result: with a null pointer it returns 0 and writes nothing.
int ZEPRA_CALL Hcdcv(int direction, const char* source, char* target, int length) noexcept {
  using zepra::hangul::kHexFieldMaxBytes;
  using zepra::hangul::kHexFieldSize;
  using zepra::trace::TextCode;
  zepra::trace::ExportCall call("Hcdcv");
  // The source is read no further than the conversion reads it, in its own code.
  const TextCode sourceCode = direction == 0 ? TextCode::kCp949 : TextCode::kJohab;
  if (call.on()) {
    call.Number("direction", direction);
    call.Bytes("source", source, length < kHexFieldMaxBytes ? length : kHexFieldMaxBytes,
               sourceCode);
    call.Pointer("target", target).Number("length", length);
  }
  if (source == nullptr || target == nullptr) return call.Returned(0);
  const int result = zepra::hangul::ConvertToHexField(
      direction, reinterpret_cast<const unsigned char*>(source),
      reinterpret_cast<unsigned char*>(target), length);
  return call.Returned(result, [&] {
    int hexLength = 0;  // the hex text, up to the zero bytes after it
    while (hexLength < kHexFieldSize && target[hexLength] != '\0') ++hexLength;
    // Hex text of the converted bytes: masked as the bytes it stands for, too.
    call.HexText("target", target, hexLength);
  });
}

}  // extern "C"
