// Masking of card numbers and track text before anything is logged.
#include "tools/common/card_masking.h"

#include <cctype>

namespace zepra::tools {
namespace {

// Masks card data in a copy of the bytes, in three passes over the same buffer: track 2, track 1,
// then bare digit runs. Each pass overwrites bytes in place through Hide and never inserts or
// removes one, so positions and length stay as they were.
constexpr std::size_t kShortestCardNumber = 13;
constexpr std::size_t kLongestCardNumber = 19;
constexpr std::size_t kClearLeadingDigits = 6;
constexpr std::size_t kClearTrailingDigits = 4;
constexpr std::size_t kShortestTrackAccount = 12;
constexpr std::size_t kShortestTrackTail = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsTrackSymbol(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

void Hide(Bytes& text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) text[i] = kMaskCharacter;
}

// Track 2 (and its scrambled form): account symbols, "=", expiry and the rest.
void HideTrack2(Bytes& text) {
  for (std::size_t equals = text.find('='); equals != Bytes::npos;
       equals = text.find('=', equals + 1)) {
    // Widens from the "=" both ways: back over letters and digits, forward over those and spaces.
    // A 16-digit account with 4 symbols after the "=" is hidden as 21 bytes, while a short pair
    // such as "port=9100" stays readable.
    std::size_t begin = equals;
    while (begin > 0 && IsTrackSymbol(text[begin - 1])) --begin;
    std::size_t end = equals + 1;
    while (end < text.size() && (IsTrackSymbol(text[end]) || text[end] == ' ')) ++end;
    if (equals - begin >= kShortestTrackAccount && end - equals - 1 >= kShortestTrackTail) {
      Hide(text, begin, end);
    }
  }
}

// Track 1: format code B, account digits, "^", name, "^", and the rest up to "?".
void HideTrack1(Bytes& text) {
  for (std::size_t b = 0; b < text.size(); ++b) {
    if (text[b] != 'B') continue;
    std::size_t end = b + 1;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end - b - 1 < kShortestTrackAccount || end >= text.size() || text[end] != '^') continue;
    // Stops at "?", at a control byte or at the end of the text; the byte it stops at is left as
    // it is.
    while (end < text.size() && text[end] != '?' &&
           static_cast<unsigned char>(text[end]) >= 0x20) {
      ++end;
    }
    Hide(text, b, end);
    b = end;
  }
}

// The Luhn check that every card number passes; most other digit fields fail it.
bool PassesLuhn(std::string_view digits) {
  int sum = 0;
  bool doubled = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int digit = *it - '0';
    // Every second digit from the right is doubled, less 9 when that exceeds 9: 7 gives 14, then
    // 5.
    if (doubled) digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
    sum += digit;
    doubled = !doubled;
  }
  return sum % 10 == 0;
}

void MaskDigitRuns(Bytes& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsDigit(text[end])) ++end;
    const std::size_t length = end - i;
    // A run over 19 digits skips the Luhn check, since a card number inside it need not make the
    // whole run pass.
    const bool cardLike =
        length > kLongestCardNumber ||
        (length >= kShortestCardNumber && PassesLuhn(std::string_view(text).substr(i, length)));
    if (cardLike) {
      // The run has at least 13 digits here, so the bounds cannot cross; of 16 digits, the middle
      // 6 are hidden.
      Hide(text, i + kClearLeadingDigits, end - kClearTrailingDigits);
    }
    i = end;
  }
}

}  // namespace

Bytes MaskCardData(std::string_view bytes) {
  Bytes text(bytes);
  // The track passes must run before the digit pass: its asterisks would break up the account
  // digits by which they recognise a track.
  HideTrack2(text);
  HideTrack1(text);
  MaskDigitRuns(text);
  return text;
}

}  // namespace zepra::tools
