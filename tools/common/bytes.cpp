// Escaped text and hex text to bytes and back.
#include "tools/common/bytes.h"

#include <array>
#include <cctype>

namespace zepra::tools {
namespace {

// Turns typed text, with escapes or as hex, into bytes, and bytes back into hex or control names.
// UnescapeText and ControlName search one table of names in opposite directions, and both parsers
// read their digits through HexValue. A parser that meets malformed input returns nullopt and
// drops what it had built so far.
struct NamedControl {
  std::string_view name;
  unsigned char byte;
};
constexpr std::array<NamedControl, 10> kControls = {{{"NUL", 0x00},
                                                     {"STX", 0x02},
                                                     {"ETX", 0x03},
                                                     {"EOT", 0x04},
                                                     {"ENQ", 0x05},
                                                     {"ACK", 0x06},
                                                     {"LF", 0x0A},
                                                     {"CR", 0x0D},
                                                     {"NAK", 0x15},
                                                     {"FS", 0x1C}}};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // The parsers test for a negative value, as 0 is a valid digit.
  return -1;
}

}  // namespace

std::optional<Bytes> UnescapeText(std::string_view text) {
  Bytes out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      // Only a name spelled exactly as in the table becomes a control byte. With no closing ">" or
      // an unknown name, as in "<AB>", the "<" is kept as it is and reading goes on with the next
      // character.
      const std::size_t close = text.find('>', i);
      bool named = false;
      if (close != std::string_view::npos) {
        const std::string_view name = text.substr(i + 1, close - i - 1);
        for (const auto& control : kControls) {
          if (control.name == name) {
            out.push_back(static_cast<char>(control.byte));
            // Leaves `i` on the ">", which the loop's own step then passes.
            i = close;
            named = true;
            break;
          }
        }
      }
      if (!named) out.push_back(c);
      continue;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // Moves on to the character after the backslash; a backslash that ends the text is malformed.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '<':
        out.push_back('<');
        break;
      case 'x': {
        // Here `i` is at the "x", and both digits must still follow: "\x4" has size 3 and `i` 1,
        // so it is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::optional<Bytes> HexToBytes(std::string_view text) {
  Bytes out;
  // The first digit of a pair waits here until its second arrives; -1 means that none is waiting.
  int high = -1;
  for (const char c : text) {
    if (c == ' ' || c == ':') {
      // A separator may not split a pair: "41 42" is read, "4 14" is not.
      if (high >= 0) return std::nullopt;
      continue;
    }
    const int value = HexValue(c);
    if (value < 0) return std::nullopt;
    if (high < 0) {
      high = value;
    } else {
      out.push_back(static_cast<char>(high * 16 + value));
      high = -1;
    }
  }
  // A digit still waiting means an odd number of digits.
  if (high >= 0) return std::nullopt;
  return out;
}

std::string BytesToHex(std::string_view bytes, std::string_view separator) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += separator;
    // A plain char may be negative, and its shifted value would then index outside the digits.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
  }
  return out;
}

std::string_view ControlName(unsigned char byte) {
  for (const auto& control : kControls) {
    if (control.byte == byte) return control.name;
  }
  return {};
}

}  // namespace zepra::tools
