// Exported entry point of the card track scrambler.
#include "cardcrypt/track_scrambler.h"
#include "zepra.h"

namespace {

// The next result of the cryptCard family: source or target is null, checked before
// anything else; nothing is read or written.
constexpr int kCryptNullPointer = -5;

}  // namespace

extern "C" {

int ZEPRA_CALL cryptCard(int mode, int index, const char* source, char* target) noexcept {
  if (source == nullptr || target == nullptr) return kCryptNullPointer;
  return zepra::cardcrypt::CryptCard(mode, index, source, target);
}

}  // extern "C"
