// What a card number is, to the masking rules: 12 to 19 digits that pass the Luhn check of
// ISO/IEC 7812, and whose leading digits and length are those of an issued range.
#pragma once

#include <cstddef>
#include <string_view>

namespace zepra::trace {

inline constexpr std::size_t kShortestCardNumber = 12;
inline constexpr std::size_t kLongestCardNumber = 19;

// Digits standing on their own (in a run of their own, or in a grouped writing): any prefix
// at the common lengths of 16 and 19 digits; at the others (12 to 15, 17, 18), where
// sequence numbers, time stamps and merchant numbers have their lengths, only the prefixes
// that issue cards of that length. No card number begins with 0.
[[nodiscard]] bool IsCardNumber(std::string_view digits);

// The digits of a run that HoldsCardNumber looks at: a number glued to at most three digits
// before it, and followed by four more digits or by two zeros.
inline constexpr std::size_t kLongestLookedAt = 3 + kLongestCardNumber + 4;

// Whether a run of digits holds a card number. `digits`: the run's first digits after its
// `zeros` leading zeros, at most kLongestLookedAt of them, of `length` in all. The number
// stands whole (IsCardNumber); or it is glued to other digits: one digit before it, one each
// side, or up to four after it (an expiry date), or padding zeros before it; or between fixed
// fields, a digit or a zero-padded short field before it and a zero-padded field after it (two
// zeros and whatever follows: an amount). A glued number is weaker evidence: it must have an
// issued prefix at its length, and 14 to 19 digits.
[[nodiscard]] bool HoldsCardNumber(std::string_view digits, std::size_t length,
                                   std::size_t zeros);

}  // namespace zepra::trace
