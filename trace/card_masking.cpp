// Masking of card numbers and track data in free text, in place and without allocating.
#include "trace/card_masking.h"

#include <cstring>
#include <span>

namespace zepra::trace {
namespace {

constexpr std::size_t kShortestCardNumber = 12;
constexpr std::size_t kLongestCardNumber = 19;
constexpr std::size_t kClearLeadingDigits = 6;
constexpr std::size_t kClearTrailingDigits = 4;
constexpr std::size_t kShortestScrambledAccount = 16;  // cryptCard puts "=" at 16 or later
constexpr std::size_t kShortestTrackTail = 4;          // the expiry date
constexpr std::size_t kLongestTrack1Name = 26;
// Grouped writings: "4111 1111 1111 1111" (4-4-4-4), "3782 822463 10005" (4-6-5).
constexpr std::size_t kFirstGroupDigits = 4;
constexpr std::size_t kShortestGroup = 3;
constexpr std::size_t kLongestGroup = 6;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAlphanumeric(char c) { return IsDigit(c) || IsLetter(c); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

using MutableText = std::span<char>;

void Hide(MutableText text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) text[i] = kMaskCharacter;
}

// The Luhn check of ISO/IEC 7812, which every card number passes.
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

// A card number: 12 to 19 digits, Luhn valid. No card number begins with 0 (that major
// industry identifier is not issued to cards), which keeps zero-padded amounts readable.
bool IsCardNumber(std::string_view digits) {
  return digits.size() >= kShortestCardNumber && digits.size() <= kLongestCardNumber &&
         digits[0] != '0' && PassesLuhn(digits);
}

// Track 2 ("=") and its equivalent ("D"): hides account, separator and tail.
void HideTrack2(MutableText text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char separator = text[at];
    if (separator != '=' && separator != 'D') continue;
    std::size_t digitsFrom = at;
    while (digitsFrom > 0 && IsDigit(text[digitsFrom - 1])) --digitsFrom;
    std::size_t accountFrom = digitsFrom;
    if (separator == '=') {
      while (accountFrom > 0 && IsAlphanumeric(text[accountFrom - 1])) --accountFrom;
    }
    const bool clearAccount = at - digitsFrom >= kShortestCardNumber;
    const bool scrambledAccount = at - accountFrom >= kShortestScrambledAccount;
    if (!clearAccount && !scrambledAccount) continue;
    const std::size_t from = clearAccount && !scrambledAccount ? digitsFrom : accountFrom;
    std::size_t end = at + 1;
    if (separator == '=') {
      while (end < text.size() && IsAlphanumeric(text[end])) ++end;
    } else {
      // The equivalent data: expiry digits, then service code and discretionary data in
      // hex digits, padded with "F".
      while (end < text.size() && IsDigit(text[end])) ++end;
      if (end - at - 1 < kShortestTrackTail) continue;
      while (end < text.size() && IsHexDigit(text[end])) ++end;
    }
    if (end - at - 1 < kShortestTrackTail) continue;
    Hide(text, from, end);
    at = end - 1;
  }
}

// Track 1: "B", account, "^", name, "^", expiry and the rest, up to the end sentinel.
void HideTrack1(MutableText text) {
  for (std::size_t b = 0; b < text.size(); ++b) {
    if (text[b] != 'B') continue;
    std::size_t end = b + 1;
    std::size_t digits = 0;
    while (end < text.size() && (IsDigit(text[end]) || text[end] == ' ')) {
      if (IsDigit(text[end])) ++digits;
      ++end;
    }
    if (digits < kShortestCardNumber || end >= text.size() || text[end] != '^') continue;
    ++end;  // the account is hidden whatever follows; the name and the rest when they are there
    std::size_t name = end;
    while (name < text.size() && name - end <= kLongestTrack1Name && text[name] != '^' &&
           static_cast<unsigned char>(text[name]) >= 0x20) {
      ++name;
    }
    if (name < text.size() && text[name] == '^') {
      end = name + 1;
      while (end < text.size() && IsAlphanumeric(text[end])) ++end;
    }
    Hide(text, b, end);
    b = end - 1;
  }
}

// Masks the digits of [from, to) but the first six and the last four; the separators
// between groups of digits stay.
void MaskKeepingEnds(std::string_view original, MutableText text, std::size_t from,
                     std::size_t to) {
  std::size_t digits = 0;
  for (std::size_t i = from; i < to; ++i) digits += IsDigit(original[i]) ? 1 : 0;
  if (digits <= kClearLeadingDigits + kClearTrailingDigits) return;
  std::size_t digit = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (!IsDigit(original[i])) continue;
    if (digit >= kClearLeadingDigits && digit < digits - kClearTrailingDigits) {
      text[i] = kMaskCharacter;
    }
    ++digit;
  }
}

// Whether a run of 12 to 19 digits is, or holds at its start or end, a card number.
bool HoldsCardNumber(std::string_view run) {
  if (IsCardNumber(run)) return true;
  for (std::size_t length = kShortestCardNumber; length < run.size(); ++length) {
    if (IsCardNumber(run.substr(0, length)) || IsCardNumber(run.substr(run.size() - length)))
      return true;
  }
  return false;
}

// Plain runs of digits. Masking the run as a whole shows at most the first six and last
// four digits of any card number inside it, wherever it starts.
void MaskDigitRuns(std::string_view original, MutableText text) {
  std::size_t i = 0;
  while (i < original.size()) {
    if (!IsDigit(original[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < original.size() && IsDigit(original[end])) ++end;
    const std::string_view run = original.substr(i, end - i);
    if (run.size() > kLongestCardNumber ||
        (run.size() >= kShortestCardNumber && HoldsCardNumber(run))) {
      MaskKeepingEnds(original, text, i, end);
    }
    i = end;
  }
}

struct DigitGroup {
  std::size_t from;
  std::size_t to;
  char separatorAfter;  // the single space or dash that joins it to the next group, or 0
};

// The first run of digits at or after `at`; from == original.size() when there is none.
DigitGroup GroupFrom(std::string_view original, std::size_t at) {
  while (at < original.size() && !IsDigit(original[at])) ++at;
  std::size_t end = at;
  while (end < original.size() && IsDigit(original[end])) ++end;
  char separator = 0;
  if (end + 1 < original.size() && (original[end] == ' ' || original[end] == '-') &&
      IsDigit(original[end + 1])) {
    separator = original[end];
  }
  return {at, end, separator};
}

// Card numbers written in groups of digits joined by single spaces or dashes.
void MaskGroupedNumbers(std::string_view original, MutableText text) {
  for (DigitGroup first = GroupFrom(original, 0); first.from < original.size();
       first = GroupFrom(original, first.to)) {
    if (first.to - first.from != kFirstGroupDigits) continue;
    char digits[kLongestCardNumber + kLongestGroup];
    std::memcpy(digits, original.data() + first.from, kFirstGroupDigits);
    std::size_t count = kFirstGroupDigits;
    for (DigitGroup previous = first;;) {
      if (previous.separatorAfter == 0 || previous.separatorAfter != first.separatorAfter) {
        break;
      }
      const DigitGroup group = GroupFrom(original, previous.to);
      const std::size_t length = group.to - group.from;
      if (length < kShortestGroup || length > kLongestGroup) break;
      std::memcpy(digits + count, original.data() + group.from, length);
      count += length;
      if (count > kLongestCardNumber) break;
      if (IsCardNumber(std::string_view(digits, count))) {
        MaskKeepingEnds(original, text, first.from, group.to);
      }
      previous = group;
    }
  }
}

}  // namespace

void MaskCardDataInPlace(char* text, std::size_t size, char* scratch) {
  if (size == 0) return;
  const MutableText masked(text, size);
  HideTrack2(masked);
  HideTrack1(masked);
  // The digit rules read the text with the tracks already hidden and mask into the result,
  // so one rule never hides digits that another still has to see.
  std::memcpy(scratch, text, size);
  const std::string_view tracksHidden(scratch, size);
  MaskDigitRuns(tracksHidden, masked);
  MaskGroupedNumbers(tracksHidden, masked);
}

std::string MaskedCopy(std::string_view text, InPlaceMasking maskInPlace) {
  std::string masked(text);
  std::string scratch(text.size(), '\0');
  maskInPlace(masked.data(), masked.size(), scratch.data());
  return masked;
}

std::string MaskCardData(std::string_view text) {
  return MaskedCopy(text, MaskCardDataInPlace);
}

}  // namespace zepra::trace
