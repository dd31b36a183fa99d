// Masking of card numbers and track data in free text, in place and without allocating.
#include "trace/card_masking.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "trace/card_number.h"

namespace zepra::trace {
namespace {

constexpr std::size_t kClearLeadingDigits = 6;
constexpr std::size_t kClearTrailingDigits = 4;
constexpr std::size_t kShortestScrambledAccount = 16;  // cryptCard puts "=" at 16 or later
constexpr std::size_t kShortestTrackTail = 4;          // the expiry date
// Track 1 is at most 79 characters: of them the name field is 26 by the standard (longer
// in practice), and expiry, service code and discretionary data at most 61.
constexpr std::size_t kLongestTrack1Name = 60;
constexpr std::size_t kLongestTrack1Tail = 61;
// Grouped writings: "4111 1111 1111 1111" (4-4-4-4), "3782 822463 10005" (4-6-5), "4222
// 2222 2222 2" (4-4-4-1): a first group of four, then groups of three to six, the last of
// one to six, joined by a space, two spaces, a dash or a dot, each gap on its own.
constexpr std::size_t kFirstGroupDigits = 4;
constexpr std::size_t kShortestGroup = 3;
constexpr std::size_t kLongestGroup = 6;

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAlphanumeric(char c) { return IsAsciiDigit(c) || IsLetter(c); }
bool IsHexDigit(char c) { return IsAsciiDigit(c) || (c >= 'A' && c <= 'F'); }
unsigned char Byte(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

using MutableText = std::span<char>;

void Hide(MutableText text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) text[i] = kMaskCharacter;
}

// A digit of the text at a byte: an ASCII digit, or a full-width one in code page 949
// (A3 B0 to A3 B9), Johab (DA 40 to DA 49) or UTF-8 (EF BC 90 to EF BC 99), whichever code
// the text is in: none of these is anything else that could make twelve digits in a row.
struct Digit {
  std::size_t length = 0;  // bytes; 0 when there is no digit there
  char value = 0;
};

// Whether a digit may start at a byte: an ASCII digit or the first byte of a full-width
// one, so that every other byte is passed over with this one test.
bool MayStartDigit(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= '0' && byte <= '9') || byte == 0xA3 || byte == 0xDA || byte == 0xEF;
}

// Whether any of eight bytes may start a digit: an ASCII digit, or any byte from 0x80 on
// (the first bytes of full-width digits are among them). For bytes below 0x80, the test
// for a byte between '/' and ':' is the "hasbetween" of the well-known bit hacks.
bool WordMayStartDigit(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kLow7 = kOnes * 0x7F;
  constexpr std::uint64_t kHighBits = kOnes * 0x80;
  if ((word & kHighBits) != 0) return true;
  const std::uint64_t low = word & kLow7;
  return ((kOnes * (0x7F + ':') - low) & ~word & (low + kOnes * (0x7F - '/')) & kHighBits) != 0;
}

// The first byte from `at` on where a digit may start (or the text's size): a long message
// is mostly letters and spaces, passed over eight at a time.
std::size_t NextPossibleDigit(std::string_view text, std::size_t at) {
  while (text.size() - at >= sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    if (!WordMayStartDigit(word)) {
      at += sizeof word;
      continue;
    }
    for (const std::size_t end = at + sizeof word; at < end; ++at) {
      if (MayStartDigit(text[at])) return at;
    }
  }
  while (at < text.size() && !MayStartDigit(text[at])) ++at;
  return at;
}

// A full-width digit at a byte (DigitAt's rarer half).
Digit WideDigitAt(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size()) return {};
  const unsigned char first = Byte(text, at);
  const unsigned char second = Byte(text, at + 1);
  if (first == 0xA3 && second >= 0xB0 && second <= 0xB9) {
    return {2, static_cast<char>('0' + second - 0xB0)};
  }
  if (first == 0xDA && second >= 0x40 && second <= 0x49) {
    return {2, static_cast<char>('0' + second - 0x40)};
  }
  if (first == 0xEF && second == 0xBC && at + 2 < text.size()) {
    const unsigned char third = Byte(text, at + 2);
    if (third >= 0x90 && third <= 0x99) return {3, static_cast<char>('0' + third - 0x90)};
  }
  return {};
}

inline Digit DigitAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return {};
  if (IsAsciiDigit(text[at])) return {1, text[at]};
  return MayStartDigit(text[at]) ? WideDigitAt(text, at) : Digit{};
}

// The byte after the run of adjacent digits that starts at `at`, and its number of digits.
std::size_t RunEnd(std::string_view text, std::size_t at, std::size_t& digits) {
  digits = 0;
  for (Digit d = DigitAt(text, at); d.length > 0; d = DigitAt(text, at)) {
    at += d.length;
    ++digits;
  }
  return at;
}

// The digits of [from, to) but the first six and the last four become '*'; what is between
// them (separators of a grouped writing) stays.
void MaskKeepingEnds(std::string_view original, MutableText text, std::size_t from,
                     std::size_t to) {
  std::size_t digits = 0;
  for (std::size_t i = from; i < to;) {
    const Digit d = DigitAt(original, i);
    digits += d.length > 0 ? 1 : 0;
    i += d.length > 0 ? d.length : 1;
  }
  if (digits <= kClearLeadingDigits + kClearTrailingDigits) return;
  std::size_t digit = 0;
  for (std::size_t i = from; i < to;) {
    const Digit d = DigitAt(original, i);
    if (d.length == 0) {
      ++i;
      continue;
    }
    if (digit >= kClearLeadingDigits && digit < digits - kClearTrailingDigits) {
      Hide(text, i, i + d.length);
    }
    ++digit;
    i += d.length;
  }
}

// The first `c` in text from `from` on, or the text's size.
std::size_t Find(MutableText text, std::size_t from, char c) {
  if (from >= text.size()) return text.size();
  const void* found = std::memchr(text.data() + from, c, text.size() - from);
  return found == nullptr
             ? text.size()
             : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// Track 2 ("=") and its equivalent ("D"): hides account, separator and tail.
void HideTrack2(MutableText text) {
  std::size_t nextEquals = Find(text, 0, '=');
  std::size_t nextD = Find(text, 0, 'D');
  for (std::size_t at = 0; at < text.size(); ++at) {
    // The next separator, found by memchr: a message is long and has few of them.
    if (nextEquals < at) nextEquals = Find(text, at, '=');
    if (nextD < at) nextD = Find(text, at, 'D');
    at = std::min(nextEquals, nextD);
    if (at >= text.size()) break;
    const char separator = text[at];
    std::size_t digitsFrom = at;
    while (digitsFrom > 0 && IsAsciiDigit(text[digitsFrom - 1])) --digitsFrom;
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
      while (end < text.size() && IsAsciiDigit(text[end])) ++end;
      if (end - at - 1 < kShortestTrackTail) continue;
      while (end < text.size() && IsHexDigit(text[end])) ++end;
    }
    if (end - at - 1 < kShortestTrackTail) continue;
    Hide(text, from, end);
    at = end - 1;
  }
}

// Track 1: the format code "B" (often after the start sentinel "%", and left out by some
// readers), an account of 12 to 19 digits (spaces allowed), "^", the name, "^", then expiry,
// service code and discretionary data (spaces among them) up to the end sentinel "?", a
// control byte, or their longest. Everything from the format code is hidden.
void HideTrack1(MutableText text) {
  for (std::size_t caret = Find(text, 0, '^'); caret < text.size();
       caret = Find(text, caret + 1, '^')) {
    // The account before the caret: groups of digits joined by single spaces, as many as
    // keep it within 19 digits.
    std::size_t from = caret;
    std::size_t digits = 0;
    for (std::size_t groupEnd = caret; groupEnd > 0 && IsAsciiDigit(text[groupEnd - 1]);) {
      std::size_t groupStart = groupEnd;
      while (groupStart > 0 && IsAsciiDigit(text[groupStart - 1])) --groupStart;
      if (digits + (groupEnd - groupStart) > kLongestCardNumber) break;
      digits += groupEnd - groupStart;
      from = groupStart;
      if (groupStart < 2 || text[groupStart - 1] != ' ') break;
      groupEnd = groupStart - 1;
    }
    if (digits < kShortestCardNumber) continue;
    if (from > 0 && text[from - 1] == 'B') --from;
    std::size_t name = caret + 1;
    while (name < text.size() && name - caret <= kLongestTrack1Name && text[name] != '^' &&
           static_cast<unsigned char>(text[name]) >= 0x20) {
      ++name;
    }
    std::size_t end = caret + 1;  // the account is hidden whatever follows
    if (name < text.size() && text[name] == '^') {
      end = name + 1;
      const std::size_t tail = end;
      while (end < text.size() && end - tail < kLongestTrack1Tail && text[end] != '?' &&
             static_cast<unsigned char>(text[end]) >= 0x20) {
        ++end;
      }
    }
    Hide(text, from, end);
    caret = end - 1;
  }
}

// Plain runs of digits: a card number alone, after padding zeros, or glued to another field
// (HoldsCardNumber). The run is masked as a whole.
void MaskDigitRuns(std::string_view original, MutableText text) {
  std::size_t i = 0;
  while ((i = NextPossibleDigit(original, i)) < original.size()) {
    if (DigitAt(original, i).length == 0) {
      ++i;
      continue;
    }
    // The run's end, and its first digits after padding zeros and how many follow them.
    char digits[kLongestLookedAt];
    std::size_t zeros = 0;
    std::size_t kept = 0;
    std::size_t length = 0;
    std::size_t end = i;
    for (Digit d = DigitAt(original, end); d.length > 0; d = DigitAt(original, end)) {
      if (length == 0 && d.value == '0') {
        ++zeros;
      } else {
        if (kept < kLongestLookedAt) digits[kept++] = d.value;
        ++length;
      }
      end += d.length;
    }
    if (length > 0 && HoldsCardNumber(std::string_view(digits, kept), length, zeros)) {
      MaskKeepingEnds(original, text, i, end);
    }
    i = end;
  }
}

// The gap after a group of digits that joins it to the next: its length, 0 when none.
std::size_t GapAfter(std::string_view text, std::size_t at) {
  for (const std::string_view gap : {"  ", " ", "-", "."}) {
    // Compared in place: substr could throw, which would take the runtime's exceptions in.
    const bool fits = gap.size() <= text.size() - at;  // at is at most the size
    if (fits && std::string_view(text.data() + at, gap.size()) == gap &&
        DigitAt(text, at + gap.size()).length > 0) {
      return gap.size();
    }
  }
  return 0;
}

// Card numbers written in groups of digits.
void MaskGroupedNumbers(std::string_view original, MutableText text) {
  for (std::size_t start = 0; (start = NextPossibleDigit(original, start)) < original.size();) {
    if (DigitAt(original, start).length == 0) {
      ++start;
      continue;
    }
    std::size_t firstCount = 0;
    const std::size_t firstEnd = RunEnd(original, start, firstCount);
    if (firstCount == kFirstGroupDigits && GapAfter(original, firstEnd) > 0) {
      char digits[kLongestCardNumber + kLongestGroup];
      std::size_t count = 0;
      for (std::size_t at = start; at < firstEnd;) {
        const Digit d = DigitAt(original, at);
        digits[count++] = d.value;
        at += d.length;
      }
      std::size_t groupEnd = firstEnd;
      for (std::size_t gap = GapAfter(original, groupEnd); gap > 0;
           gap = GapAfter(original, groupEnd)) {
        std::size_t length = 0;
        const std::size_t groupStart = groupEnd + gap;
        const std::size_t next = RunEnd(original, groupStart, length);
        if (length > kLongestGroup || count + length > kLongestCardNumber) break;
        for (std::size_t at = groupStart; at < next;) {
          const Digit d = DigitAt(original, at);
          digits[count++] = d.value;
          at += d.length;
        }
        groupEnd = next;
        if (count >= kShortestCardNumber && IsCardNumber(std::string_view(digits, count))) {
          MaskKeepingEnds(original, text, start, groupEnd);
        }
        if (length < kShortestGroup) break;  // only a last group is shorter
      }
    }
    start = firstEnd;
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

}  // namespace zepra::trace
