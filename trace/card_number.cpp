// Card numbers: the Luhn check, and the issued ranges with the lengths of their numbers.
#include "trace/card_number.h"

namespace zepra::trace {
namespace {

// An issued range: the prefixes from `low` to `high` (numbers of the same digit count),
// with numbers of `shortest` to `longest` digits (ISO/IEC 7812 ranges in use).
struct IssuedRange {
  unsigned low;
  unsigned high;
  unsigned prefixDigits;
  unsigned char shortest;
  unsigned char longest;
};

// UATP (15 digits from "1") is left out: a fifth of all 15-digit merchant numbers would be
// taken for one, for cards that a POS of this library does not see.
constexpr IssuedRange kIssuedRanges[] = {
    {4, 4, 1, 13, 13},        // Visa
    {4, 4, 1, 16, 16},        // Visa
    {4, 4, 1, 19, 19},        // Visa
    {51, 55, 2, 16, 16},      // Mastercard
    {2221, 2720, 4, 16, 16},  // Mastercard
    {34, 34, 2, 15, 15},      // American Express
    {37, 37, 2, 15, 15},      // American Express
    {6011, 6011, 4, 16, 19},  // Discover
    {644, 649, 3, 16, 19},    // Discover
    {65, 65, 2, 16, 19},      // Discover, RuPay, Troy
    {3528, 3589, 4, 16, 19},  // JCB
    {36, 36, 2, 14, 19},      // Diners Club International
    {300, 305, 3, 14, 19},    // Diners Club
    {3095, 3095, 4, 14, 19},  // Diners Club
    {38, 39, 2, 16, 19},      // Diners Club
    {62, 62, 2, 16, 19},      // UnionPay
    {2200, 2204, 4, 16, 19},  // Mir
    {5018, 5018, 4, 12, 19},  // Maestro
    {5020, 5020, 4, 12, 19},  // Maestro
    {5038, 5038, 4, 12, 19},  // Maestro
    {5893, 5893, 4, 12, 19},  // Maestro
    {6304, 6304, 4, 12, 19},  // Maestro
    {6759, 6759, 4, 12, 19},  // Maestro
    {6761, 6763, 4, 12, 19},  // Maestro
    {60, 60, 2, 16, 16},      // RuPay
    {81, 82, 2, 16, 16},      // RuPay
    {508, 508, 3, 16, 16},    // RuPay
    {9, 9, 1, 16, 16},        // national use: the Korean domestic cards
    {353, 353, 3, 16, 16},    // RuPay (within JCB's range)
    {356, 356, 3, 16, 16},    // RuPay (within JCB's range)
};

bool PassesLuhn(std::string_view digits) {
  int sum = 0;
  bool doubled = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int digit = *it - '0';
    if (doubled) digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
    sum += digit;
    doubled = !doubled;
  }
  return sum % 10 == 0;
}

bool IssuedAtLength(std::string_view digits) {
  for (const IssuedRange& range : kIssuedRanges) {
    if (digits.size() < range.shortest || digits.size() > range.longest) continue;
    unsigned prefix = 0;
    for (unsigned i = 0; i < range.prefixDigits; ++i) {
      prefix = prefix * 10 + static_cast<unsigned>(digits[i] - '0');
    }
    if (prefix >= range.low && prefix <= range.high) return true;
  }
  return false;
}

bool Plausible(std::string_view digits) {
  return digits.size() >= kShortestCardNumber && digits.size() <= kLongestCardNumber &&
         digits[0] != '0' && PassesLuhn(digits);
}

// Glued, only the lengths of the cards issued today, 14 to 19 digits: 13 of a merchant
// number's 15 digits are as likely a 13-digit number of the Visa range.
constexpr std::size_t kShortestGluedNumber = 14;

bool IsGluedCardNumber(std::string_view digits) {
  return digits.size() >= kShortestGluedNumber && Plausible(digits) && IssuedAtLength(digits);
}

// How a number is glued to other digits: a digit before it, one each side, or up to four
// after it (an expiry date). Wider gluings match support data (counts followed by amounts,
// sequence numbers followed by amounts) as often as card numbers.
struct Gluing {
  std::size_t before;
  std::size_t after;
};
constexpr Gluing kGluings[] = {{1, 0}, {1, 1}, {0, 1}, {0, 2}, {0, 3}, {0, 4}};

// The significant digits of a zero-padded field in front of a number (a terminal number),
// and the zeros that make such a field of their own.
constexpr std::size_t kMostPaddedFieldDigits = 3;
constexpr std::size_t kZeroField = 4;

// digits.substr(from, count) where both are known to be within: substr's check would
// throw, and take the C++ runtime's exceptions into ZEPRA.dll.
std::string_view Piece(std::string_view digits, std::size_t from, std::size_t count) {
  return {digits.data() + from, count};
}

}  // namespace

bool IsCardNumber(std::string_view digits) {
  return Plausible(digits) &&
         (digits.size() == 16 || digits.size() == 19 || IssuedAtLength(digits));
}

bool HoldsCardNumber(std::string_view digits, std::size_t length, std::size_t zeros) {
  const bool padded = zeros > 0;
  if (digits.size() == length) {
    if (!padded && IsCardNumber(digits)) return true;
    // After padding zeros the number is glued to them (a zero glued before it is padding
    // too): whole, or glued to what follows it.
    if (padded && IsGluedCardNumber(digits)) return true;
    for (const Gluing gluing : kGluings) {
      if (padded && gluing.before > 0) continue;
      if (gluing.before + gluing.after >= digits.size()) continue;
      const std::size_t rest = digits.size() - gluing.before - gluing.after;
      if (IsGluedCardNumber(Piece(digits, gluing.before, rest))) return true;
    }
  }
  // Between fixed fields, in a run of any length: after a digit, or after a short zero-padded
  // field (a terminal number's "0012": at least one digit of its own, or four zeros, as a
  // count's "000123" followed by its amount is none), and followed by a zero-padded field
  // (an amount), where its zeros begin or, for a number ending in 0, one digit later.
  const std::size_t leastBefore = padded && zeros < kZeroField ? 1 : 0;
  const std::size_t mostBefore = padded ? kMostPaddedFieldDigits : 1;
  for (std::size_t before = leastBefore; before <= mostBefore; ++before) {
    for (std::size_t number = kShortestGluedNumber; number <= kLongestCardNumber; ++number) {
      const std::size_t end = before + number;
      if (end + 2 > digits.size()) break;
      const bool zerosBegin = digits[end] == '0' && digits[end + 1] == '0' &&
                              (digits[end - 1] != '0' || (end >= 2 && digits[end - 2] != '0'));
      if (zerosBegin && IsGluedCardNumber(Piece(digits, before, number))) return true;
    }
  }
  return false;
}

}  // namespace zepra::trace
