// The generator of the masking corpus.
#include "tests/trace/masking_corpus.h"

#include <array>
#include <cstdio>
#include <functional>
#include <random>
#include <string_view>

namespace zepra::testing::masking {
namespace {

using Rng = std::mt19937;

// Both bounds can be drawn, and low must not exceed high. The distribution is made anew for each
// call and keeps nothing between calls, so a draw depends on the state of the generator alone.
int Uniform(Rng& rng, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(rng);
}

// One draw for each digit, in order from the left. With nonZeroFirst only the first digit is held
// to 1 to 9, and a count of zero gives an empty string and takes no draw.
std::string RandomDigits(Rng& rng, int count, bool nonZeroFirst = false) {
  std::string digits;
  for (int i = 0; i < count; ++i) {
    digits += static_cast<char>('0' + Uniform(rng, i == 0 && nonZeroFirst ? 1 : 0, 9));
  }
  return digits;
}

// The width is a minimum: 7 at width 4 gives "0007", but a value with more digits than the width
// is written whole and lengthens the field. Fixed-length fields therefore need their values drawn
// within range.
std::string Padded(long long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", width, value);
  return text;
}

// The Luhn check digit that completes `partial`.
char CheckDigit(const std::string& partial) {
  // Example: for "411111111111111" the walk from the right doubles the last 1, the third from last
  // and so on up to the 4. That gives 7 x 2 + 8 = 22, the seven digits between add 7, and the sum
  // of 29 asks for the check digit 1.
  int sum = 0;
  bool doubled = true;  // the check digit is not doubled: the digit before it is
  for (auto it = partial.rbegin(); it != partial.rend(); ++it) {
    int digit = *it - '0';
    // Taking 9 from a doubled digit above 9 is the same as adding its two digits: 7 becomes 14,
    // and 1 + 4 = 14 - 9 = 5.
    if (doubled) digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
    sum += digit;
    doubled = !doubled;
  }
  // The outer remainder is for a sum that is already a multiple of ten: 10 - 0 would give 10,
  // which is no digit, and becomes 0. An empty `partial` gives '0' in the same way.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The ranges cards are issued in, with the lengths of their numbers (ISO/IEC 7812 issuer
// identification numbers in use), and numbers of the common lengths with any prefix.
struct Issuer {
  const char* name;
  std::vector<std::pair<int, int>> prefixes;  // low, high of the same number of digits
  // A length is drawn by its place in this list, so one written twice comes up twice as often: 16
  // takes two of the four places for visa.
  std::vector<int> lengths;
};

// The order matters: CardNumber leaves out the last entry for glued numbers, so a new issuer goes
// before "any-prefix". Each entry but that one also needs a length of 14 or more, or the redraw in
// CardNumber would never end.
const std::vector<Issuer>& Issuers() {
  static const std::vector<Issuer> issuers = {
      {"visa", {{4, 4}}, {16, 16, 13, 19}},
      {"mastercard", {{51, 55}, {2221, 2720}}, {16}},
      {"amex", {{34, 34}, {37, 37}}, {15}},
      {"discover", {{6011, 6011}, {644, 649}, {65, 65}}, {16, 19}},
      {"jcb", {{3528, 3589}}, {16}},
      {"diners", {{36, 36}, {300, 305}}, {14}},
      {"diners-16", {{38, 39}}, {16}},
      {"unionpay", {{62, 62}}, {16, 17, 18, 19}},
      {"maestro",
       {{5018, 5018},
        {5020, 5020},
        {5038, 5038},
        {5893, 5893},
        {6304, 6304},
        {6759, 6759},
        {6761, 6763}},
       {12, 13, 14, 15, 16, 17, 18, 19}},
      {"korean-domestic", {{9, 9}}, {16}},
      {"any-prefix", {{1, 9}}, {16, 19}},
  };
  return issuers;
}

// A number of the issuer `issuerIndex` (in turn). `glued`: one to be glued to other digits,
// which the rules find by its issued prefix at the lengths of today's cards, 14 to 19 digits:
// none of the numbers of any prefix, and none of 12 or 13 digits.
std::string CardNumber(Rng& rng, std::size_t issuerIndex, bool glued) {
  const std::size_t issuers = Issuers().size() - (glued ? 1 : 0);  // "any-prefix" is last
  // The index wraps round, so consecutive cases go through the issuers in turn. With eleven
  // entries, index 11 is visa again; for glued numbers, which use ten, index 10 already is.
  const Issuer& issuer = Issuers()[issuerIndex % issuers];
  // Ranges are drawn with equal chance whatever their width: for mastercard, 51 to 55 comes up as
  // often as 2221 to 2720.
  const auto& range = issuer.prefixes[static_cast<std::size_t>(
      Uniform(rng, 0, static_cast<int>(issuer.prefixes.size()) - 1))];
  int length = 0;
  // A length under 14 is drawn again for glued numbers. Visa can give 13 and maestro 12 or 13, but
  // both also list longer ones, so the loop ends.
  do {
    length = issuer.lengths[static_cast<std::size_t>(
        Uniform(rng, 0, static_cast<int>(issuer.lengths.size()) - 1))];
  } while (glued && length < 14);
  std::string number = std::to_string(Uniform(rng, range.first, range.second));
  // The prefix and the check digit count towards the length: prefix 2221 at length 16 leaves 16 -
  // 1 - 4 = 11 random digits.
  number += RandomDigits(rng, length - 1 - static_cast<int>(number.size()));
  return number + CheckDigit(number);
}

// A text being built with the spans that must be hidden.
struct Built {
  std::string text;
  // Half-open byte ranges into `text`, in ascending order because the text only grows at its end.
  // They count bytes, not digits: one full-width UTF-8 digit covers three.
  std::vector<Span> hidden;
  void Add(std::string_view part, bool hide = false) {
    // The span is recorded before the part is appended, while text.size() is still the place where
    // the part will start.
    if (hide) hidden.push_back({text.size(), text.size() + part.size()});
    text += part;
  }
};

// The digit must be '0' to '9'. Example: '7' gives A3 B7 in code page 949, DA 47 in Johab and EF
// BC 97 in UTF-8.
std::string WideDigit(char digit, Encoding encoding) {
  const int value = digit - '0';
  switch (encoding) {
    case Encoding::kCp949:
      return {'\xA3', static_cast<char>(0xB0 + value)};
    case Encoding::kJohab:
      return {'\xDA', static_cast<char>(0x40 + value)};
    case Encoding::kUtf8:
      return {'\xEF', '\xBC', static_cast<char>(0x90 + value)};
  }
  return {};
}

// The number's digits into `out`, its middle ones (after the first six, before the last
// four) hidden; `gaps` gives the separator after each digit ("" for none).
void AddNumber(Built& out, const std::string& number, const std::vector<std::string>& gaps,
               bool wide, Encoding encoding) {
  const std::size_t n = number.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Each hidden digit gets a span of its own, so separators between digits stay outside the
    // spans. For 16 digits these are indexes 6 to 11, for 12 digits only 6 and 7. Writing i + 4 <
    // n keeps the unsigned arithmetic from going below zero.
    out.Add(wide ? WideDigit(number[i], encoding) : std::string(1, number[i]),
            i >= 6 && i + 4 < n);
    // Nothing follows the last digit, whatever `gaps` holds for it, so a writing ends with the
    // number itself.
    if (i + 1 < n) out.Add(gaps[i]);
  }
}

// The common grouping of a number of `length` digits: the sizes of its groups.
std::vector<int> GroupsOf(int length) {
  // The groups of each length must add up to it, or Gaps would put a separator in the wrong place
  // or miss one. The default is meant for 16 digits, the one issued length without a case of its
  // own.
  switch (length) {
    case 12:
      return {4, 4, 4};
    case 13:
      return {4, 4, 5};
    case 14:
      return {4, 6, 4};
    case 15:
      return {4, 6, 5};
    case 17:
      return {4, 4, 4, 5};
    case 18:
      return {4, 4, 4, 6};
    case 19:
      return {4, 4, 4, 4, 3};
    default:
      return {4, 4, 4, 4};
  }
}

// The separators after each digit for `number` grouped by `choose()`.
std::vector<std::string> Gaps(const std::string& number,
                              const std::function<std::string()>& choose) {
  std::vector<std::string> gaps(number.size(), "");
  std::size_t at = 0;
  for (const int group : GroupsOf(static_cast<int>(number.size()))) {
    at += static_cast<std::size_t>(group);
    // The end of the last group is the end of the number and gets no separator. For 15 digits,
    // grouped 4-6-5, the separators follow indexes 3 and 9. `choose` is called anew for each gap,
    // which lets one number mix its separators.
    if (at < number.size()) gaps[at - 1] = choose();
  }
  return gaps;
}

std::string Korean(Encoding encoding, int which) {
  // "가맹점" and "승인" in each code.
  static const std::array<std::array<const char*, 2>, 3> kWords = {{
      {"\xB0\xA1\xB8\xCD\xC1\xA1", "\xBD\xC2\xC0\xCE"},
      {"\x88\x61\x91\xB6\xB9\x61", "\xAD\x89\xB6\xA1"},
      {"\xEA\xB0\x80\xEB\xA7\xB9\xEC\xA0\x90", "\xEC\x8A\xB9\xEC\x9D\xB8"},
  }};
  // The row is the numeric value of the encoding, so the rows must stand in the order of the
  // Encoding enumerators; `which` is 0 or 1.
  return kWords[static_cast<std::size_t>(encoding)][static_cast<std::size_t>(which)];
}

// Free text around a writing: a request's fields, a terminal message, Korean words.
void AddContext(Built& out, Rng& rng, Encoding encoding,
                const std::function<void(Built&)>& body) {
  // Each context puts a space, a control byte or punctuation on both sides of the writing, so no
  // letter or digit of the context can join it. Nothing of the context is hidden. The context is
  // drawn before `body` makes its own draws.
  switch (Uniform(rng, 0, 3)) {
    case 0:
      out.Add("1200TERM0001 ");
      body(out);
      out.Add(" 000000012000\x03");
      break;
    case 1:
      out.Add("\x02");
      body(out);
      out.Add("\x03");
      break;
    case 2:
      out.Add(Korean(encoding, 0) + " ");
      body(out);
      out.Add(std::string(1, ' ').append(Korean(encoding, 1)));  // gcc 12 -O3: no " " + s
      break;
    default:
      out.Add("PAN:");
      body(out);
      out.Add("; OK");
      break;
  }
}

std::string Letters(Rng& rng, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('A' + Uniform(rng, 0, 25));
  return text;
}

// An amount in won, zero-padded to twelve digits.
std::string Amount(Rng& rng) { return Padded(Uniform(rng, 0, 100'000'000) * 10LL, 12); }

// Seven digits: a two-digit year, a month and the fixed "101", for example "2809101". Year and
// month are drawn in separate statements to fix their order.
std::string ExpiryAndService(Rng& rng) {
  std::string text = Padded(Uniform(rng, 25, 35), 2);
  text += Padded(Uniform(rng, 1, 12), 2);
  return text + "101";
}

// One writing of a card number or track into `out`.
using Writing = std::function<void(Built& out, Rng& rng, const std::string& number, Encoding)>;

// `write` is called a second time for the settlement case, with fresh draws, so the tail or name
// there differs from the free-text case although the card number is the same.
struct Kind {
  const char* name;
  Writing write;
  bool anyEncoding;    // full-width digits: each of the three codes in turn
  bool inSettlement;   // also placed in settlement records (ASCII writings)
  bool glued = false;  // glued to other digits: numbers of CardNumber(glued)
};

void Track2(Built& out, Rng& rng, const std::string& number, const char* separator,
            bool sentinels, bool hexPadding) {
  if (sentinels) out.Add(";");
  AddNumber(out, number, std::vector<std::string>(number.size(), ""), false, Encoding::kCp949);
  out.Add(separator);
  std::string tail = ExpiryAndService(rng);
  const int discretionary = Uniform(rng, 5, 13);
  tail += RandomDigits(rng, discretionary);
  if (hexPadding && tail.size() % 2 == 1) tail += "F";
  // The whole tail is one span and the last one added: LookAlikes takes hidden.back() as the tail
  // of a track 2.
  out.Add(tail, true);
  if (sentinels) out.Add("?");
}

void Track1(Built& out, Rng& rng, const std::string& number, const char* start, int nameLetters,
            bool spaceInTail, bool endSentinel) {
  out.Add(start);
  AddNumber(out, number, std::vector<std::string>(number.size(), ""), false, Encoding::kCp949);
  out.Add("^");
  // The slash is not counted in nameLetters, and an odd count gives the extra letter to the second
  // part: 27 makes 13 letters, "/" and 14 letters, a name of 28 characters. Slash and letters are
  // hidden together as one span.
  const int surname = nameLetters / 2;
  std::string name = Letters(rng, surname) + "/";
  name += Letters(rng, nameLetters - surname);
  out.Add(name, true);
  out.Add("^");
  std::string tail = ExpiryAndService(rng);
  const int discretionary = Uniform(rng, 4, 10);
  tail += RandomDigits(rng, discretionary);
  if (spaceInTail) {
    const int more = Uniform(rng, 3, 8);
    // The space becomes part of the tail and so of its hidden span: data after the space has to be
    // hidden just as the data before it.
    tail.append(1, ' ').append(RandomDigits(rng, more));
  }
  out.Add(tail, true);
  if (endSentinel) out.Add("?");
}

// All kinds draw from one generator in the order of this table, so adding, removing or moving a
// kind changes the later cases of the same seed. The names "plain" and "track 2" are compared in
// LookAlikes; renaming either leaves that kind without look-alikes.
const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"plain",
       [](Built& out, Rng&, const std::string& n, Encoding) {
         AddNumber(out, n, std::vector<std::string>(n.size(), ""), false, Encoding::kCp949);
       },
       false, true},
      {"spaces",
       [](Built& out, Rng&, const std::string& n, Encoding) {
         AddNumber(out, n, Gaps(n, [] { return " "; }), false, Encoding::kCp949);
       },
       false, true},
      {"dashes",
       [](Built& out, Rng&, const std::string& n, Encoding) {
         AddNumber(out, n, Gaps(n, [] { return "-"; }), false, Encoding::kCp949);
       },
       false, true},
      {"dots",
       [](Built& out, Rng&, const std::string& n, Encoding) {
         AddNumber(out, n, Gaps(n, [] { return "."; }), false, Encoding::kCp949);
       },
       false, true},
      {"double spaces",
       [](Built& out, Rng&, const std::string& n, Encoding) {
         AddNumber(out, n, Gaps(n, [] { return "  "; }), false, Encoding::kCp949);
       },
       false, true},
      {"mixed spaces and dashes",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         // The separator is drawn for each gap, so some numbers still come out with one kind
         // throughout: with three gaps, two of the eight patterns.
         AddNumber(out, n, Gaps(n, [&rng] { return Uniform(rng, 0, 1) == 0 ? " " : "-"; }),
                   false, Encoding::kCp949);
       },
       false, true},
      {"full-width",
       [](Built& out, Rng&, const std::string& n, Encoding e) {
         AddNumber(out, n, std::vector<std::string>(n.size(), ""), true, e);
       },
       true, false},
      {"full-width with spaces",
       [](Built& out, Rng&, const std::string& n, Encoding e) {
         AddNumber(out, n, Gaps(n, [] { return " "; }), true, e);
       },
       true, false},
      {"a digit glued on each side",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         // The glued digits are added without hiding, as they are not part of the number. They
         // only lengthen the run of digits it has to be found in.
         out.Add(RandomDigits(rng, 1));
         AddNumber(out, n, std::vector<std::string>(n.size(), ""), false, Encoding::kCp949);
         out.Add(RandomDigits(rng, 1));
       },
       false, true, true},
      {"a digit glued before",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         out.Add(RandomDigits(rng, 1));
         AddNumber(out, n, std::vector<std::string>(n.size(), ""), false, Encoding::kCp949);
       },
       false, true, true},
      {"an expiry date glued after",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         AddNumber(out, n, std::vector<std::string>(n.size(), ""), false, Encoding::kCp949);
         // Four digits follow the number directly, so the run is 18 to 23 digits long and can
         // exceed the 19 of the longest card number.
         out.Add(Padded(Uniform(rng, 25, 35), 2));
         out.Add(Padded(Uniform(rng, 1, 12), 2));
       },
       false, true, true},
      {"between fixed fields: a terminal number and a zero-padded amount",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         out.Add("TERM" + Padded(Uniform(rng, 0, 99), 4));
         AddNumber(out, n, std::vector<std::string>(n.size(), ""), false, Encoding::kCp949);
         // An amount has at most ten significant digits in its twelve places, so at least two
         // zeros follow the number directly.
         out.Add(Amount(rng));
       },
       false, true, true},
      {"zero-padded",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         out.Add(std::string(static_cast<std::size_t>(Uniform(rng, 1, 4)), '0'));
         AddNumber(out, n, std::vector<std::string>(n.size(), ""), false, Encoding::kCp949);
       },
       false, true, true},
      {"track 2",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         Track2(out, rng, n, "=", true, false);
       },
       false, true},
      {"track 2 without sentinels",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         Track2(out, rng, n, "=", false, false);
       },
       false, true},
      {"track 2 equivalent data (D)",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         Track2(out, rng, n, "D", false, true);
       },
       false, true},
      {"track 1",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         Track1(out, rng, n, "%B", Uniform(rng, 4, 26), false, true);
       },
       false, true},
      {"track 1, a name over 26 characters",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         Track1(out, rng, n, "%B", Uniform(rng, 27, 45), false, true);
       },
       false, true},
      {"track 1, a space in the discretionary data",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         Track1(out, rng, n, "%B", Uniform(rng, 4, 26), true, true);
       },
       false, true},
      {"track 1 without B",
       [](Built& out, Rng& rng, const std::string& n, Encoding) {
         // The three draws are held in variables so that they happen in this order; as arguments
         // of one call their order would be left to the compiler.
         const char* start = Uniform(rng, 0, 1) == 0 ? "%" : "";
         const int name = Uniform(rng, 4, 26);
         const bool endSentinel = Uniform(rng, 0, 1) == 0;
         Track1(out, rng, n, start, name, false, endSentinel);
       },
       false, true},
  };
  return kinds;
}

constexpr std::size_t kMessageLength = 1024;
// Where the first record starts: 10 + 6 + 4 bytes of head, 4 of message code and 2 of record
// count, as DataBlock writes them. A change to that head must change this value too, or the spans
// of settlement cases point at the wrong bytes.
constexpr std::size_t kRecordArea = 26;
constexpr std::size_t kRecordData = 150;

// A settlement data block ("FT02" or "FR12") whose records are filled by `fill(index)`.
std::string DataBlock(Rng& rng, const std::vector<std::string>& records) {
  std::string message = "ZEPRA12345" + Padded(Uniform(rng, 0, 600), 6) + "0151";
  message += Uniform(rng, 0, 1) == 0 ? "FT02" : "FR12";
  message += Padded(static_cast<long long>(records.size()), 2);
  for (const std::string& record : records) message += record + "\n";
  // Fills up with spaces, but would also cut a longer message. Records of 150 bytes with their
  // line feeds fit up to six times: 26 + 6 x 151 = 932, while a seventh would end at 1083.
  message.resize(kMessageLength, ' ');
  return message;
}

std::string RecordFiller(Rng& rng, std::size_t length) {
  static const char* const kWords[] = {"REC ", "TERM0001 ", "SALE ", "OK ",
                                       "\xBD\xC2\xC0\xCE "};
  std::string filler;
  while (filler.size() < length) filler += kWords[Uniform(rng, 0, 4)];
  // The last word usually runs past the length and is cut here, so that each record has the exact
  // size the offsets are computed from.
  filler.resize(length);
  return filler;
}

// A writing placed in one record of a data block, at the record's start, its end or between.
CardCase InSettlement(Rng& rng, const std::string& kind, const Built& writing) {
  const int count = Uniform(rng, 1, 6);
  const int index = Uniform(rng, 0, count - 1);
  std::vector<std::string> records;
  for (int r = 0; r < count; ++r) records.push_back(RecordFiller(rng, kRecordData));
  // The subtraction is unsigned, so a writing must not exceed a record. The longest, a track 1
  // with a 19-digit number and 45 letters of name, takes 87 of the 150 bytes.
  const std::size_t room = kRecordData - writing.text.size();
  const int where = Uniform(rng, 0, 2);
  const std::size_t offset =
      where == 0   ? 0
      : where == 1 ? room
                   : static_cast<std::size_t>(Uniform(rng, 0, static_cast<int>(room)));
  std::string& record = records[static_cast<std::size_t>(index)];
  // Next to the writing, a space: a letter or digit of the filler would join it.
  record.replace(offset, writing.text.size(), writing.text);
  // At offset 0 no filler precedes the writing. In the first record it then follows the two digits
  // of the record count directly, and only the layout of the message tells the two fields apart.
  if (offset > 0) record[offset - 1] = ' ';
  if (offset + writing.text.size() < kRecordData) record[offset + writing.text.size()] = ' ';
  CardCase c{
      kind + " in a settlement record", DataBlock(rng, records), true, Encoding::kCp949, {}};
  // Spans are relative to the writing and are moved to their place in the message. Example: record
  // 2 at offset 10 starts at 26 + 2 x 151 + 10 = 338, where 151 counts the line feed after each
  // record.
  const std::size_t base =
      kRecordArea + static_cast<std::size_t>(index) * (kRecordData + 1) + offset;
  for (const Span& span : writing.hidden)
    c.hidden.push_back({base + span.from, base + span.to});
  return c;
}

}  // namespace

// An empty string fails, while "0" alone passes, since the check digit of nothing is 0. The caller
// must pass ASCII digits only, without separators.
bool PassesLuhn(const std::string& digits) {
  return !digits.empty() && CheckDigit(digits.substr(0, digits.size() - 1)) == digits.back();
}

// Texts that differ from the case only in hidden bytes, at the same length and positions, so their
// masked forms should be equal. Kinds other than "plain" and "track 2", and settlement cases, give
// an empty list. A draw may by chance repeat the original text.
std::vector<std::string> LookAlikes(const CardCase& c, std::uint32_t seed, int count) {
  std::vector<std::string> texts;
  if (c.settlement || c.hidden.empty() || (c.kind != "plain" && c.kind != "track 2")) {
    return texts;
  }
  Rng rng(seed);
  for (int i = 0; i < count; ++i) {
    std::string text = c.text;
    if (c.kind == "plain") {
      // The hidden digits are single bytes, from the seventh digit to the fifth from last.
      const std::size_t from = c.hidden.front().from - 6;
      // Example: after "PAN:" a 16-digit number starts at byte 4 and its hidden digits are bytes
      // 10 to 15, so `from` is 10 - 6 = 4 and `to` is 16 + 4 = 20.
      const std::size_t to = c.hidden.back().to + 4;
      for (const Span& span : c.hidden)
        text[span.from] = static_cast<char>('0' + Uniform(rng, 0, 9));
      const std::size_t last = c.hidden.back().from;
      // The last hidden digit is chosen to make the whole number pass the Luhn check again;
      // without that, masking could treat the look-alike differently from the real number. Exactly
      // one of the ten digits fits, because doubling with the 9 taken off still maps the ten
      // digits to ten different ones.
      for (char digit = '0'; digit <= '9'; ++digit) {
        text[last] = digit;
        if (PassesLuhn(text.substr(from, to - from))) break;
      }
    } else {
      // Only this tail is redrawn. The card number keeps all its digits, the hidden ones included,
      // so its check digit stays right.
      const Span& tail = c.hidden.back();  // expiry, service code, discretionary data
      for (std::size_t at = tail.from; at < tail.to; ++at) {
        text[at] = static_cast<char>('0' + Uniform(rng, 0, 9));
      }
    }
    texts.push_back(text);
  }
  return texts;
}

// Each kind gives perKind free-text cases, each followed by its settlement case where the kind has
// one. The same seed and perKind repeat the corpus; another perKind also changes the draws of the
// kinds after the first.
std::vector<CardCase> CardCases(std::uint32_t seed, int perKind) {
  Rng rng(seed);
  std::vector<CardCase> cases;
  for (const Kind& kind : Kinds()) {
    for (int i = 0; i < perKind; ++i) {
      const std::string number = CardNumber(rng, static_cast<std::size_t>(i), kind.glued);
      // The cast relies on Encoding having the values 0, 1 and 2, the same three that pick a row
      // in Korean.
      const auto encoding = kind.anyEncoding ? static_cast<Encoding>(i % 3) : Encoding::kCp949;
      Built text;
      AddContext(text, rng, encoding,
                 [&](Built& out) { kind.write(out, rng, number, encoding); });
      cases.push_back({kind.name, text.text, false, encoding, text.hidden});
      if (kind.inSettlement) {
        Built writing;
        kind.write(writing, rng, number, Encoding::kCp949);
        cases.push_back(InSettlement(rng, kind.name, writing));
      }
    }
  }
  return cases;
}

namespace {

// Every draw of the generator is a statement of its own: the order of the operands of one
// expression is the compiler's, and the corpus is to be the same whichever built it.
std::string TimeStamp(Rng& rng) {
  // Fourteen digits, year first and seconds last. The day stops at 28 so that the date exists in
  // every month.
  std::string stamp = Padded(Uniform(rng, 2020, 2035), 4);
  stamp += Padded(Uniform(rng, 1, 12), 2);
  stamp += Padded(Uniform(rng, 1, 28), 2);
  stamp += Padded(Uniform(rng, 0, 23), 2);
  stamp += Padded(Uniform(rng, 0, 59), 2);
  stamp += Padded(Uniform(rng, 0, 59), 2);
  return stamp;
}

// Random digits pass the Luhn check about once in ten draws, and nothing here draws again when
// they do.
std::string MerchantNumber(Rng& rng) { return RandomDigits(rng, 15, true); }
std::string SequenceNumber(Rng& rng) { return RandomDigits(rng, 12, true); }
// A count of a day's records or transactions, zero-padded to six digits.
std::string Count(Rng& rng) { return Padded(Uniform(rng, 0, 999), 6); }

// Fields glued together, drawn in their order.
std::string Joined(Rng& rng, std::initializer_list<std::string (*)(Rng&)> fields) {
  std::string joined;
  // The loop calls the generators one after another, so the order of the list is both the order of
  // the draws and that of the fields in the text.
  for (const auto field : fields) joined += field(rng);
  return joined;
}

// The support fields, each as its generator writes it.
struct Field {
  const char* name;
  std::function<std::string(Rng&)> make;
};

// The joined runs are 26, 24, 29 and 30 digits long, beyond any card number. Count and amount
// alone make 18, a length a card number can have, but begin with at least three zeros since a
// count stays below 1000.
const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      {"14-digit time stamp", [](Rng& rng) { return TimeStamp(rng); }},
      {"15-digit merchant number", [](Rng& rng) { return MerchantNumber(rng); }},
      {"6-digit count and 12-digit amount",
       [](Rng& rng) {
         return Joined(rng, {Count, Amount});
       }},
      {"12-digit sequence number", [](Rng& rng) { return SequenceNumber(rng); }},
      {"run over 19 digits: time stamp and amount",
       [](Rng& rng) {
         return Joined(rng, {TimeStamp, Amount});
       }},
      {"run over 19 digits: sequence number and amount",
       [](Rng& rng) {
         return Joined(rng, {SequenceNumber, Amount});
       }},
      {"run over 19 digits: merchant number and time stamp",
       [](Rng& rng) {
         return Joined(rng, {MerchantNumber, TimeStamp});
       }},
      {"run over 19 digits: count and two amounts",
       [](Rng& rng) {
         return Joined(rng, {Count, Amount, Amount});
       }},
  };
  return fields;
}

}  // namespace

std::vector<SupportCase> SupportCases(std::uint32_t seed, int perKind) {
  Rng rng(seed);
  std::vector<SupportCase> cases;
  for (const Field& field : Fields()) {
    for (int i = 0; i < perKind; ++i) {
      const std::string value = field.make(rng);
      // Even cases stand in free text, odd ones in a settlement block of one record. Nothing is
      // marked as hidden: the range kept with each case covers the field itself.
      if (i % 2 == 0) {
        Built text;
        AddContext(text, rng, Encoding::kCp949, [&](Built& out) { out.Add(value); });
        // The first match is the field itself: it has at least twelve digits in a row, and the
        // text a context puts before it holds no such run.
        const std::size_t at = text.text.find(value);
        cases.push_back(
            {field.name, text.text, false, Encoding::kCp949, {at, at + value.size()}});
        continue;
      }
      // In a settlement record beside other fields.
      std::string record = RecordFiller(rng, kRecordData);
      // At least one byte is left on each side. A 30-digit value starts at 1 to 119 and ends
      // before byte 149, so spaces fit around it and it never touches the record count or the line
      // feed.
      const std::size_t offset = static_cast<std::size_t>(
          Uniform(rng, 1, static_cast<int>(kRecordData - value.size() - 1)));
      record.replace(offset, value.size(), value);
      record[offset - 1] = ' ';
      if (offset + value.size() < kRecordData) record[offset + value.size()] = ' ';
      const std::string message = DataBlock(rng, {record});
      const std::size_t at = kRecordArea + offset;
      cases.push_back({std::string(field.name) + " in a settlement record",
                       message,
                       true,
                       Encoding::kCp949,
                       {at, at + value.size()}});
    }
  }
  return cases;
}

}  // namespace zepra::testing::masking
