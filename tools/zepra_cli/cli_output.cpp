// Printing results and texts for the zepra command.
#include "tools/zepra_cli/cli_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/common/bytes.h"
#include "tools/common/hex_dump.h"
#include "tools/common/korean_text.h"
#include "tools/common/tcp.h"

namespace zepra::tools::cli {
namespace {

// Prints results in two exclusive forms: PrintBytes and PrintLine are silent under --json, and
// PrintJson is silent without it, so a command calls them all and lets the mode choose. Message
// bytes pass through Shown first, so both forms show the masked copy unless card data was asked
// for, while check codes are compared with the clear body. A run of four equal control bytes is
// collapsed into one name with a count; three are written out.
constexpr std::size_t kShortestCollapsedRun = 4;

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string Shown(std::string_view bytes, const OutputMode& mode, MessageKind kind) {
  return mode.showCardData ? std::string(bytes) : MaskMessage(bytes, kind);
}

// Each turn takes either a run of one repeated control byte or a stretch of other bytes, which is
// converted whole so that two-byte characters stay together.
std::string ReadableBytes(std::string_view bytes) {
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    std::size_t end = at + 1;
    if (IsControl(byte)) {
      while (end < bytes.size() && bytes[end] == bytes[at]) ++end;
      if (end - at >= kShortestCollapsedRun) {
        std::string name = ReadableText(bytes.substr(at, 1), KoreanCode::kCp949);
        // The count goes inside the closing bracket: five 0x03 bytes turn "<ETX>" into "<ETX x5>".
        // A byte written as \xHH has no bracket, so the count is appended and the brackets are
        // added below.
        name.insert(name.size() - (name.back() == '>' ? 1 : 0),
                    " x" + std::to_string(end - at));
        if (name.back() != '>') name = "<" + name + ">";
        out += name;
        at = end;
        continue;
      }
      // Too short to collapse: only one byte is taken, and the rest of the run follows in later
      // turns.
      end = at + 1;
    } else {
      while (end < bytes.size() && !IsControl(static_cast<unsigned char>(bytes[end]))) ++end;
    }
    out += ReadableText(bytes.substr(at, end - at), KoreanCode::kCp949);
    at = end;
  }
  return out;
}

std::string BytesText(std::string_view title, std::string_view bytes, const OutputMode& mode,
                      std::size_t checkBytes) {
  checkBytes = std::min(checkBytes, bytes.size());
  const std::string_view body = bytes.substr(0, bytes.size() - checkBytes);
  const std::string_view check = bytes.substr(bytes.size() - checkBytes);
  const std::string shown = Shown(body, mode);
  const bool masked = shown != body;  // its check bytes stay out then
  std::string text(title);
  text.append(" (").append(std::to_string(bytes.size())).append(" bytes):\n");
  text += HexDump(masked ? shown : shown + std::string(check));
  text += "  text: " + ReadableBytes(shown);
  if (!check.empty()) text += CheckVerdict(body, check, masked);
  return text + "\n";
}

void PrintBytes(std::string_view title, std::string_view bytes, const OutputMode& mode,
                std::size_t checkBytes) {
  if (!mode.json) std::fputs(BytesText(title, bytes, mode, checkBytes).c_str(), stdout);
}

std::string BytesJson(std::string_view bytes, const OutputMode& mode, std::size_t checkBytes) {
  checkBytes = std::min(checkBytes, bytes.size());
  const std::string_view body = bytes.substr(0, bytes.size() - checkBytes);
  const std::string_view check = bytes.substr(bytes.size() - checkBytes);
  const std::string shown = Shown(body, mode);
  const bool masked = shown != body;  // its check bytes stay out then
  JsonObject object;
  object.Add("length", static_cast<long long>(bytes.size()));
  object.Add("hex", BytesToHex(masked ? shown : shown + std::string(check)));
  object.Add("text", ReadableBytes(shown));
  AddCheck(object, body, check, masked);
  return object.Text();
}

void PrintError(const std::string& line, const OutputMode& mode) {
  std::fprintf(stderr, "%s\n", Shown(line, mode).c_str());
}

void PrintLine(const OutputMode& mode, const std::string& line) {
  if (!mode.json) std::printf("%s\n", line.c_str());
}

void PrintJson(const OutputMode& mode, const JsonObject& object) {
  if (mode.json) std::printf("%s\n", object.Text().c_str());
}

// What the user typed may itself hold card data, so it is masked even in an error message.
std::string QuotedInError(std::string_view typed) {
  std::string quoted(1, '"');
  quoted.append(MaskMessage(typed, MessageKind::kText)).push_back('"');
  return quoted;
}

// Escapes are resolved before the conversion, so bytes written as \xHH count when deciding whether
// the text is UTF-8. On failure `bytes` is left alone.
bool TypedTextToCp949(const std::string& typed, std::string& bytes, std::string& error) {
  const auto unescaped = UnescapeText(typed);
  if (!unescaped) {
    error = "bad escape in " + QuotedInError(typed) +
            ": expected \\xHH, \\n, \\r, \\t, \\\\ or <ETX>";
    return false;
  }
  const auto converted = Utf8ToKorean(*unescaped, KoreanCode::kCp949);
  // Not UTF-8 text: the bytes as they are (they may be code page 949 already).
  bytes = converted ? *converted : *unescaped;
  return true;
}

std::string AddressHint(const std::string& address) {
  if (IsDottedIpv4(address)) return {};
  return "hint: --host takes a dotted IPv4 address such as 10.0.0.5; the library looks up no "
         "host names (" +
         QuotedInError(address) + ")";
}

// Stops at the first zero byte or at `size`, so a completely filled buffer needs no terminator.
std::string TextInBuffer(const char* buffer, std::size_t size) {
  return std::string(buffer, strnlen(buffer, size));
}

}  // namespace zepra::tools::cli
