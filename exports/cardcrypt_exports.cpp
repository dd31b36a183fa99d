// Exported entry point of the card track scrambler.
#include "cardcrypt/track_scrambler.h"
#include "trace/export_trace.h"
#include "zepra.h"

extern "C" {

// Clear and scrambled tracks alike stay out of the trace: only the mode, key and result.
int ZEPRA_CALL cryptCard(int mode, int index, const char* source, char* target) noexcept {
  zepra::trace::ExportCall call("cryptCard");
  if (call.on()) {
    call.Number("mode", mode).Number("index", index);
    call.Hidden("source", source).Hidden("target", target);
  }
  if (source == nullptr || target == nullptr)
    return call.Returned(zepra::cardcrypt::kCryptNullPointer);
  return call.Returned(zepra::cardcrypt::CryptCard(mode, index, source, target));
}

}  // extern "C"
