// Card data kept out of every output: card numbers masked to their first six and last four
// digits, track data hidden whole, settlement messages masked field by field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zepra::trace {

inline constexpr char kMaskCharacter = '*';

// A copy of free text (an approval request or reply, a terminal message, a record's data)
// fit for a log; the length and every byte that is not card data are kept. Digits are ASCII
// digits and full-width ones in code page 949, Johab or UTF-8 (each byte of a hidden one
// becomes '*').
// - Track 2 and its equivalent: an account of 12 or more digits (or 16 or more letters and
//   digits, the scrambled form), "=" or "D", and at least four more letters or digits:
//   the whole track, separator included, becomes '*'.
// - Track 1: an account of 12 to 19 digits (single spaces allowed), "^", a name of up to 60
//   characters, "^" and the rest up to the end sentinel "?": all '*' from the format code
//   "B" (or the account, when a reader left the code out).
// - Card numbers (trace/card_number.h) keep their first six and last four digits: a run of
//   digits that is one, or holds one after padding zeros or glued to a digit before it,
//   one each side, or up to four after it (an expiry date), masked as a whole; and 12 to 19
//   digits in groups (a first group of four, then groups of three to six, the last of one to
//   six) joined by a space, two spaces, a dash or a dot, mixed as they come.
// Runs of digits that hold no card number stay as they are, however long: time stamps,
// merchant numbers, counts, amounts and sequence numbers, also glued together.
std::string MaskCardData(std::string_view text);

// A copy of one settlement message (1024 bytes; a shorter piece is masked as far as it
// goes) masked by its fields, not by guessing: the head (prefix, count, "0151", code), the
// record count and the result codes stay as they are, whatever digits they hold; the data
// of each record of a data block ("FT02", "FR12") and every other byte are masked as free
// text, each field on its own.
std::string MaskSettlementMessage(std::string_view message);

// The same two in place and without allocating, for callers that must not fail on memory
// (the library's own trace): `text` or `message` of `size` bytes is masked where it
// stands; `scratch` is work space of at least `size` bytes.
void MaskCardDataInPlace(char* text, std::size_t size, char* scratch);
void MaskSettlementMessageInPlace(char* message, std::size_t size, char* scratch);

// A copy of `text` masked by one of the two above.
using InPlaceMasking = void (*)(char* text, std::size_t size, char* scratch);
std::string MaskedCopy(std::string_view text, InPlaceMasking maskInPlace);

}  // namespace zepra::trace
