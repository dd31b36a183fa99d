// Transcript entries: heading, hex dump and readable text of the masked message.
#include "tools/common/transcript.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "tools/common/bytes.h"
#include "trace/card_masking.h"

namespace zepra::tools {
namespace {

constexpr std::size_t kDumpWidth = 16;
constexpr std::size_t kShortestSummarisedTail = 32;

std::string TimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
      1000;
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(millis));
  return text;
}

// "[time] session  ", built by appending (gcc 12 at -O3 warns falsely on "[" + string).
std::string Heading(std::string_view session) {
  std::string heading(1, '[');
  heading.append(TimeOfDay()).append("] ").append(session).append("  ");
  return heading;
}

}  // namespace

std::string ReadableText(std::string_view bytes, KoreanCode code) {
  std::string out;
  std::size_t runStart = 0;
  auto flushRun = [&](std::size_t end) {
    if (end > runStart) out += KoreanToUtf8(bytes.substr(runStart, end - runStart), code);
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte != 0x7F) continue;
    flushRun(i);
    const std::string_view name = ControlName(byte);
    if (name.empty()) {
      out.append("\\x").append(BytesToHex(bytes.substr(i, 1)));
    } else {
      out.append(1, '<').append(name).append(1, '>');
    }
    runStart = i + 1;
  }
  flushRun(bytes.size());
  return out;
}

std::string HexDump(std::string_view bytes) {
  std::size_t shown = bytes.size();
  while (shown > 0 && bytes[shown - 1] == ' ') --shown;
  if (bytes.size() - shown < kShortestSummarisedTail) shown = bytes.size();
  std::string out;
  for (std::size_t row = 0; row < shown; row += kDumpWidth) {
    const std::string_view line = bytes.substr(row, std::min(kDumpWidth, shown - row));
    char offset[32];
    std::snprintf(offset, sizeof offset, "  %04zX  ", row);
    std::string hex = BytesToHex(line, " ");
    hex.resize(kDumpWidth * 3 - 1, ' ');
    std::string ascii;
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      ascii.push_back(byte >= 0x20 && byte < 0x7F ? c : '.');
    }
    out += offset + hex + "  |" + ascii + "|\n";
  }
  if (shown < bytes.size()) {
    char tail[80];
    std::snprintf(tail, sizeof tail, "  %04zX  ... %zu spaces to the end\n", shown,
                  bytes.size() - shown);
    out += tail;
  }
  return out;
}

Transcript::Transcript(std::FILE* out, KoreanCode code) : out_(out), code_(code) {}

void Transcript::Message(std::string_view session, std::string_view direction,
                         std::string_view bytes, std::size_t checkBytes) {
  checkBytes = std::min(checkBytes, bytes.size());
  const Bytes masked = trace::MaskCardData(bytes.substr(0, bytes.size() - checkBytes));
  const std::string_view check = bytes.substr(bytes.size() - checkBytes);
  std::string entry = Heading(session);
  entry.append(direction).append("  ").append(std::to_string(bytes.size()));
  entry.append(bytes.size() == 1 ? " byte\n" : " bytes\n");
  entry += HexDump(masked + std::string(check));
  std::size_t textEnd = masked.size();
  while (textEnd > 0 && masked[textEnd - 1] == ' ') --textEnd;
  if (masked.size() - textEnd < kShortestSummarisedTail) textEnd = masked.size();
  entry += "  text: " + ReadableText(std::string_view(masked).substr(0, textEnd), code_);
  if (textEnd < masked.size()) {
    entry += " (and " + std::to_string(masked.size() - textEnd) + " spaces)";
  }
  if (!check.empty()) entry += "  check " + BytesToHex(check);
  entry += "\n";
  Write(entry);
}

void Transcript::Note(std::string_view session, std::string_view text) {
  std::string entry = Heading(session);
  entry.append(text).append(1, '\n');
  Write(entry);
}

void Transcript::Write(const std::string& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(entry.data(), 1, entry.size(), out_);
  std::fflush(out_);
}

}  // namespace zepra::tools
