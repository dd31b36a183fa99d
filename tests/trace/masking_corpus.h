// A generated corpus for the masking rules: card numbers of the issued ranges in every
// writing the rules must find (plain, grouped by spaces, dashes and dots, double spaces and
// mixed separators, full-width digits in code page 949, Johab and UTF-8, glued to a digit on
// either side or both, zero-padded), track 1 and track 2 in their variants, and numbers in
// the records of settlement messages; beside them support fields that must stay readable
// (time stamps, merchant numbers, counts with amounts, sequence numbers, runs of more than
// 19 digits made of such fields). Every case comes from a seeded generator, so a run is
// repeatable and a failure names the case that failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zepra::testing::masking {

// How the text of a case is written: the code of its Korean text and wide digits.
enum class Encoding { kCp949, kJohab, kUtf8 };

// Bytes [from, to) of a case's text.
struct Span {
  std::size_t from;
  std::size_t to;
};

// Card data in a text: every byte of `hidden` must come out changed (the digits of a
// number between its first six and last four, every character of a track after the
// account but its separators and sentinels).
struct CardCase {
  std::string kind;
  std::string text;
  bool settlement = false;  // a whole settlement message, masked by its fields
  Encoding encoding = Encoding::kCp949;
  std::vector<Span> hidden;
};

// A support field in a text: its bytes must come out as they are.
struct SupportCase {
  std::string kind;
  std::string text;
  bool settlement = false;
  Encoding encoding = Encoding::kCp949;
  Span field;
};

// `perKind` cases of every kind, from `seed`.
std::vector<CardCase> CardCases(std::uint32_t seed, int perKind);
std::vector<SupportCase> SupportCases(std::uint32_t seed, int perKind);

// Whether a card number passes the Luhn check (for the generator's own check).
bool PassesLuhn(const std::string& digits);

// Texts that masking cannot tell from a case's own: the same text with the hidden digits of
// its number filled otherwise (still Luhn valid, so still the same number to the rules), or,
// in a track, other digits in its hidden tail. For cases of the kinds "plain" and "track 2"
// outside settlement messages; none for others. An output that shows nothing but masked
// data is the same for all of them.
std::vector<std::string> LookAlikes(const CardCase& c, std::uint32_t seed, int count);

}  // namespace zepra::testing::masking
