// Card data kept out of logs: card numbers masked, track text hidden.
#pragma once

#include <string_view>

#include "tools/common/bytes.h"

namespace zepra::tools {

inline constexpr char kMaskCharacter = '*';

// A copy of `bytes` fit for a log: every run of 13 or more digits keeps its first six and
// last four digits, the rest becomes '*' (a card number, or a longer field that may hold
// one); track text (an account part of 12 or more letters or digits, "=", and what follows
// it; or a track 1 text "B<digits>^...") becomes '*' whole. The length is kept.
Bytes MaskCardData(std::string_view bytes);

}  // namespace zepra::tools
