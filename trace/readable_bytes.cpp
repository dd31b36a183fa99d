// Hex and readable text of message bytes, Korean decoded without the system's converters.
#include "trace/readable_bytes.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "hangul/hangul_code.h"
#include "hangul/hangul_tables.h"
#include "hangul/johab_field_check.h"

namespace zepra::trace {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kShortestSummedSpaces = 32;

constexpr std::array<std::string_view, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
constexpr unsigned char kDelete = 0x7F;

// Hangul in Unicode: the syllables from U+AC00, 21 medials times 28 finals per initial;
// the compatibility letters from U+3131, in the order of KS X 1001 row 4.
constexpr char32_t kFirstSyllable = 0xAC00;
constexpr int kMedials = 21;
constexpr int kFinals = 28;
constexpr char32_t kFirstLetter = 0x3131;
constexpr int kLetterRowLead = 0xA4;
constexpr int kSyllableFirstLead = 0xB0;
constexpr int kSyllableLastLead = 0xC8;
constexpr int kFirstTrail = 0xA1;
constexpr int kLastTrail = 0xFE;

// A Johab syllable (initial and medial sounded, final or fill) in Unicode; 0 if it is none.
char32_t JohabSyllable(int code) {
  using namespace hangul::johab_fields;
  if ((code & 0x8000) == 0) return 0;
  const int initial = kInitialIndex[static_cast<std::size_t>((code >> 10) & 0x1F)];
  const int medial = kMedialIndex[static_cast<std::size_t>((code >> 5) & 0x1F)];
  const int final = kFinalIndex[static_cast<std::size_t>(code & 0x1F)];
  if (initial < 1 || medial < 1 || final < 0) return 0;  // index 0 is the fill
  return kFirstSyllable +
         static_cast<char32_t>(((initial - 1) * kMedials + (medial - 1)) * kFinals + final);
}

// A KS X 1001 code of row 4 (the letters) in Unicode; 0 if it is none.
char32_t KsLetter(int lead, int trail) {
  if (lead != kLetterRowLead || trail < kFirstTrail || trail > kLastTrail) return 0;
  return kFirstLetter + static_cast<char32_t>(trail - kFirstTrail);
}

// The Hangul character of a two-byte code, or 0 when the pair is not one.
char32_t HangulOf(unsigned char lead, unsigned char trail, TextCode code) {
  if (code == TextCode::kCp949) {
    if (lead >= kSyllableFirstLead && lead <= kSyllableLastLead && trail >= kFirstTrail &&
        trail <= kLastTrail) {
      const int index =
          (lead - kSyllableFirstLead) * hangul::kSyllableRowLength + (trail - kFirstTrail);
      return JohabSyllable(hangul::SyllableTable[static_cast<std::size_t>(index)]);
    }
    return KsLetter(lead, trail);
  }
  const int johab = lead * 256 + trail;
  if (const char32_t syllable = JohabSyllable(johab); syllable != 0) return syllable;
  const int ks = hangul::ConvertHangulCode(hangul::kToKsx1001, johab);
  return KsLetter(ks >> 8, ks & 0xFF);
}

void PutUtf8(LineBuilder& out, char32_t c) {  // Hangul only: three bytes
  out.Put(static_cast<char>(0xE0 | (c >> 12)));
  out.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
  out.Put(static_cast<char>(0x80 | (c & 0x3F)));
}

void PutEscaped(LineBuilder& out, unsigned char byte) {
  out.Put("\\x");
  out.Put(kHexDigits[byte >> 4]);
  out.Put(kHexDigits[byte & 0x0F]);
}

}  // namespace

void LineBuilder::PutHexNumber(unsigned long long value, int digits) {
  char text[20];
  auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
  Put("0x");
  for (int pad = digits - static_cast<int>(end - text); pad > 0; --pad) Put('0');
  Put(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void PutHex(LineBuilder& out, const unsigned char* bytes, std::size_t count) {
  if (count == 0) return;
  if (char* at = out.Take(3 * count - 1); at != nullptr) {  // all of it fits: no checks
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) *at++ = ' ';
      *at++ = kHexDigits[bytes[i] >> 4];
      *at++ = kHexDigits[bytes[i] & 0x0F];
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.Put(' ');
    out.Put(kHexDigits[bytes[i] >> 4]);
    out.Put(kHexDigits[bytes[i] & 0x0F]);
  }
}

void PutReadable(LineBuilder& out, const unsigned char* bytes, std::size_t count, TextCode code,
                 bool quoted) {
  std::size_t end = count;
  while (end > 0 && bytes[end - 1] == ' ') --end;
  if (count - end < kShortestSummedSpaces) end = count;
  for (std::size_t i = 0; i < end; ++i) {
    // A run of plain printable ASCII, the most of any message, goes in one piece.
    std::size_t plain = i;
    while (plain < end && bytes[plain] >= 0x20 && bytes[plain] < kDelete &&
           !(quoted && (bytes[plain] == '"' || bytes[plain] == '\\'))) {
      ++plain;
    }
    if (plain > i) {
      out.Put(std::string_view(reinterpret_cast<const char*>(bytes + i), plain - i));
      i = plain - 1;
      continue;
    }
    const unsigned char byte = bytes[i];
    if (byte < kControlNames.size()) {
      out.Put('<');
      out.Put(kControlNames[byte]);
      out.Put('>');
    } else if (byte == kDelete) {
      out.Put("<DEL>");
    } else if (byte < 0x80) {
      if (quoted && (byte == '"' || byte == '\\')) out.Put('\\');
      out.Put(static_cast<char>(byte));
    } else if (const char32_t c = i + 1 < end ? HangulOf(byte, bytes[i + 1], code) : 0;
               c != 0) {
      PutUtf8(out, c);
      ++i;
    } else {
      PutEscaped(out, byte);
    }
  }
  if (end < count) {
    out.Put(" (and ");
    out.PutNumber(count - end);
    out.Put(" spaces)");
  }
}

}  // namespace zepra::trace
