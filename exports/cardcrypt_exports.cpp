// Exported entry point of the card track scrambler.
#include "cardcrypt/track_scrambler.h"
#include "zepra.h"

extern "C" {

int ZEPRA_CALL cryptCard(int mode, int index, const char* source, char* target) {
  return zepra::cardcrypt::CryptCard(mode, index, source, target);
}

}  // extern "C"
