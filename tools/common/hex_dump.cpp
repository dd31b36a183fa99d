// Writing and reading dumps in the layout of hexdump -C.
#include "tools/common/hex_dump.h"

namespace zepra::tools {
namespace {

// Writes a byte string as a text dump and reads such a dump back into the same bytes. The writer
// works in steps of sixteen bytes, puts one "*" for a run of repeated full lines and closes with
// the total length. The reader rebuilds the bytes in order, checking each offset against what it
// has so far. A "*" carries no count, so the next offset tells how many copies it stands for.
constexpr std::size_t kLineBytes = 16;
constexpr std::size_t kGroupBytes = 8;
constexpr const char kLowerDigits[] = "0123456789abcdef";

// The offset in lower-case hex at `at`, eight digits or more as "%08llx" gives it; the
// end of what was written.
char* PutOffset(char* at, std::size_t offset) {
  std::size_t digits = 8;
  while (digits < 2 * sizeof offset && (offset >> (4 * digits)) != 0) ++digits;
  for (std::size_t i = 0; i < digits; ++i)
    at[digits - 1 - i] = kLowerDigits[(offset >> (4 * i)) & 0x0F];
  return at + digits;
}

std::string OffsetText(std::size_t offset) {
  char text[2 * sizeof offset];
  return std::string(text, static_cast<std::size_t>(PutOffset(text, offset) - text));
}

// One line of the dump, appended to `out` (a transcript writes many: filled in place).
void AppendDumpLine(std::string& out, std::string_view line, std::size_t offset) {
  // "00000000  xx xx xx xx xx xx xx xx  xx xx xx xx xx xx xx xx  |................|"
  char text[96];
  char* at = PutOffset(text, offset);
  *at++ = ' ';
  for (std::size_t i = 0; i < kLineBytes; ++i) {
    if (i % kGroupBytes == 0) *at++ = ' ';
    if (i < line.size()) {
      const auto byte = static_cast<unsigned char>(line[i]);
      *at++ = kLowerDigits[byte >> 4];
      *at++ = kLowerDigits[byte & 0x0F];
    } else {
      *at++ = ' ';
      *at++ = ' ';
    }
    *at++ = ' ';
  }
  *at++ = ' ';
  *at++ = '|';
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    *at++ = byte >= 0x20 && byte < 0x7F ? c : '.';
  }
  *at++ = '|';
  out.append(text, static_cast<std::size_t>(at - text));
}

std::optional<std::size_t> ParseOffset(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    // The added "0" makes one digit a whole byte: 'a' becomes "0a" and counts 10.
    const auto digit = HexToBytes(std::string("0") + c);
    if (!digit) return std::nullopt;
    value = value * 16 + static_cast<unsigned char>((*digit)[0]);
  }
  return value;
}

}  // namespace

std::string HexDump(std::string_view bytes, std::string_view indent) {
  std::string out;
  out.reserve((bytes.size() / kLineBytes + 2) * (indent.size() + 80));
  bool collapsing = false;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kLineBytes) {
    const std::string_view line = bytes.substr(offset, kLineBytes);
    const bool repeats = offset >= kLineBytes && line.size() == kLineBytes &&
                         line == bytes.substr(offset - kLineBytes, kLineBytes);
    if (repeats) {
      if (!collapsing) out.append(indent).append("*\n");
      collapsing = true;
      continue;
    }
    collapsing = false;
    out.append(indent);
    AppendDumpLine(out, line, offset);
    out += '\n';
  }
  out.append(indent).append(OffsetText(bytes.size())).append("\n");
  return out;
}

std::optional<Bytes> ParseHexDump(const std::vector<std::string>& lines,
                                  std::size_t mostBytes) {
  Bytes bytes;
  std::string previous;
  bool repeat = false;
  for (const std::string& line : lines) {
    if (line == "*") {
      if (previous.size() != kLineBytes) return std::nullopt;
      repeat = true;
      continue;
    }
    const auto offset = ParseOffset(std::string_view(line).substr(0, 8));
    if (!offset || *offset < bytes.size() || *offset > mostBytes) return std::nullopt;
    if (repeat) {
      if ((*offset - bytes.size()) % kLineBytes != 0) return std::nullopt;
      while (bytes.size() < *offset) bytes += previous;
      repeat = false;
    } else if (*offset != bytes.size()) {
      return std::nullopt;
    }
    if (line.size() == 8) return bytes;  // the length: the dump ends
    const std::size_t bar = line.find("  |");
    if (bar == std::string::npos) return std::nullopt;
    const auto lineBytes = HexToBytes(line.substr(8, bar - 8));
    if (!lineBytes || lineBytes->empty() || lineBytes->size() > kLineBytes) return std::nullopt;
    bytes += *lineBytes;
    if (bytes.size() > mostBytes) return std::nullopt;
    previous = *lineBytes;
  }
  return std::nullopt;  // no closing length
}

}  // namespace zepra::tools
