// The masking functions that give a copy (std::string), for the tools. A file of their own,
// so that ZEPRA.dll, which masks in place only, takes nothing of std::string from the C++
// runtime (its exceptions' texts, its allocation) when it takes the masking.
#include <string>

#include "trace/card_masking.h"

namespace zepra::trace {

std::string MaskedCopy(std::string_view text, InPlaceMasking maskInPlace) {
  std::string masked(text);
  std::string scratch(text.size(), '\0');
  maskInPlace(masked.data(), masked.size(), scratch.data());
  return masked;
}

std::string MaskCardData(std::string_view text) {
  return MaskedCopy(text, MaskCardDataInPlace);
}

std::string MaskSettlementMessage(std::string_view message) {
  return MaskedCopy(message, MaskSettlementMessageInPlace);
}

}  // namespace zepra::trace
