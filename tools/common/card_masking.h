// Card data kept out of logs: card numbers masked, track text hidden.
#pragma once

#include <string_view>

#include "tools/common/bytes.h"

namespace zepra::tools {

inline constexpr char kMaskCharacter = '*';

// A copy of `bytes` fit for a log: a run of 13 to 19 digits that passes the Luhn check (a
// card number), and every run of 20 or more (a field that may hold one), keeps its first
// six and last four digits, the rest becomes '*'; track text (an account part of 12 or more
// letters or digits, "=", and what follows it; or a track 1 text "B<digits>^...") becomes '*'
// whole. The length is kept.
Bytes MaskCardData(std::string_view bytes);

}  // namespace zepra::tools
