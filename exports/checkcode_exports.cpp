// Exported entry points of the check codes: CRC-16 and LRC.
#include "checkcode/crc16.h"
#include "checkcode/lrc.h"
#include "trace/export_trace.h"
#include "zepra.h"

namespace {

using zepra::trace::ExportCall;

}  // namespace

extern "C" {

// A null pointer is a mismatch: there is no check to compare.
int ZEPRA_CALL Check_CRC(const unsigned char* high, const unsigned char* low,
                         const unsigned char* data, int length) noexcept {
  ExportCall call("Check_CRC");
  if (call.on()) {
    const bool masked = ExportCall::Masks(data, length);
    call.CheckByteAt("high", high, masked).CheckByteAt("low", low, masked);
    call.Bytes("data", data, length).Number("length", length);
  }
  if (high == nullptr || low == nullptr || data == nullptr) return call.Returned(-1);
  return call.Returned(zepra::checkcode::CheckCrc(*high, *low, data, length));
}

// make_CRC has no failure result: with a null pointer it still returns 0, and writes
// nothing, not even the other outputs.
int ZEPRA_CALL make_CRC(unsigned char* highOut, unsigned char* lowOut, char* hexText,
                        int length) noexcept {
  ExportCall call("make_CRC");
  // The hex text is packed in place: shown as it came, before the call.
  const long long hexLength = length > 0 ? 2LL * length : 0;
  const bool masked = call.on() && ExportCall::MasksHexText(hexText, hexLength);
  if (call.on()) {
    call.Pointer("highOut", highOut).Pointer("lowOut", lowOut);
    call.HexText("hexText", hexText, hexLength).Number("length", length);
  }
  if (highOut == nullptr || lowOut == nullptr || hexText == nullptr) return call.Returned(0);
  const int result = zepra::checkcode::MakeCrc(highOut, lowOut, hexText, length);
  return call.Returned(result, [&] {
    call.CheckByteAt("*highOut", highOut, masked).CheckByteAt("*lowOut", lowOut, masked);
  });
}

// 0 characters written for a null pointer.
int ZEPRA_CALL Check_LRC(const char* data, int length, char* output) noexcept {
  ExportCall call("Check_LRC");
  if (call.on()) {
    call.Bytes("data", data, length).Number("length", length).Pointer("output", output);
  }
  if (data == nullptr || output == nullptr) return call.Returned(0);
  const int result =
      zepra::checkcode::CheckLrc(reinterpret_cast<const unsigned char*>(data), length, output);
  return call.Returned(result, [&] {
    call.CheckByteAt("*output", reinterpret_cast<const unsigned char*>(output),
                     ExportCall::Masks(data, length));
  });
}

}  // extern "C"
