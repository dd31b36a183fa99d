// Transcript entries: heading, hex dump and readable text of the masked message, as text or
// as one JSON object per line.
#include "tools/common/transcript.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "tools/common/bytes.h"
#include "tools/common/framed_wire.h"
#include "tools/common/hex_dump.h"
#include "tools/common/json.h"
#include "tools/common/terminal_wire.h"
#include "tools/common/transcript_system.h"
#include "trace/card_masking.h"

namespace zepra::tools {
namespace {

// Builds each transcript entry as one complete string and hands it to Write, which holds the
// mutex, so entries from several threads cannot interleave. Message first splits the trailing
// check bytes from the body, then masks the body; the dump and the text come from the masked copy.
// The check code is compared with the clear body, because masking changes the bytes it was
// computed over. Note shares the heading, the time stamp and Write, but masks nothing. A tail of
// 32 spaces is summarised as a count, while one of 31 is printed as it is.
constexpr std::size_t kShortestSummarisedTail = 32;

// Days since 1970-01-01 of a civil date (proleptic Gregorian), for the offset from UTC
// without any platform's time-zone call.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
  // Counts years from March, so that a leap day is the last day of its year; January and February
  // belong to the year before.
  year -= month <= 2;
  // Division truncates toward zero, so a negative year is shifted by 399 first to get the floor;
  // yearOfEra then stays within 0 to 399.
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // For January and February 9 is added, otherwise 3 is subtracted through unsigned wrap-around: 1
  // March gives month 0 and day 0, 1 January gives month 10 and (153 * 10 + 2) / 5 = day 306.
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years have 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 the era is 4 and dayOfEra 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// Reads the fields as if they were UTC, whatever zone they are in; TimeStamp uses only the
// difference of two results.
long long SecondsOf(const std::tm& time) {
  return DaysFromCivil(time.tm_year + 1900LL, static_cast<unsigned>(time.tm_mon + 1),
                       static_cast<unsigned>(time.tm_mday)) *
             86400 +
         time.tm_hour * 3600LL + time.tm_min * 60LL + time.tm_sec;
}

// "[time] session  ", built by appending (gcc 12 at -O3 warns falsely on "[" + string).
std::string Heading(std::string_view session) {
  std::string heading(1, '[');
  heading.append(TimeStamp(false)).append("] ").append(session).append("  ");
  return heading;
}

}  // namespace

// The size of `check` selects the algorithm. The length is tested before check[0] is read, so an
// empty check, or one of another length, is simply no match.
bool CheckMatches(std::string_view body, std::string_view check) {
  if (check.size() == kFrameCheckBytes) return CheckBytes(FrameCheck(body)) == check;
  return check.size() == kLrcBytes && static_cast<unsigned char>(check[0]) == TerminalLrc(body);
}

std::string CheckVerdict(std::string_view body, std::string_view check, bool masked) {
  const bool matches = CheckMatches(body, check);
  if (masked)
    return matches ? "  check matches (not shown)" : "  check does not match (not shown)";
  return "  check " + BytesToHex(check) + (matches ? " (matches)" : " (does not match)");
}

void AddCheck(JsonObject& object, std::string_view body, std::string_view check, bool masked) {
  if (check.empty()) return;
  if (!masked) object.Add("check", BytesToHex(check));
  object.Add("check_bytes", static_cast<long long>(check.size()));
  object.Add("check_matches", CheckMatches(body, check));
}

std::string MaskMessage(std::string_view bytes, MessageKind kind) {
  return kind == MessageKind::kSettlement ? trace::MaskSettlementMessage(bytes)
                                          : trace::MaskCardData(bytes);
}

std::string TimeStamp(bool iso) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
      1000;
  std::tm local{};
  std::tm utc{};
  LocalAndUtcTime(seconds, local, utc);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, iso ? 'T' : ' ', local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(millis));
  std::string stamp = text;
  if (iso) {
    const long long offsetMinutes = (SecondsOf(local) - SecondsOf(utc)) / 60;
    const long long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    std::snprintf(text, sizeof text, "%c%02lld:%02lld", offsetMinutes < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    stamp += text;
  }
  return stamp;
}

std::string ReadableText(std::string_view bytes, KoreanCode code) {
  std::string out;
  std::size_t runStart = 0;
  // Converts the pending run in one call, because a Korean character can take two bytes and would
  // not decode byte by byte.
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
    // The next run starts after the control byte. For "A", 0x03, "B" the loop flushes "A", writes
    // <ETX> and leaves "B" to the flush after the loop.
    runStart = i + 1;
  }
  flushRun(bytes.size());
  return out;
}

Transcript::Transcript(std::FILE* out, KoreanCode code, TranscriptFormat format)
    : writer_(out, "transcript"), code_(code), format_(format) {}

void Transcript::Message(std::string_view session, std::string_view direction,
                         std::string_view bytes, std::size_t checkBytes, MessageKind kind) {
  Write(MessageEntry(session, direction, bytes, checkBytes, kind));
}

std::string Transcript::MessageEntry(std::string_view session, std::string_view direction,
                                     std::string_view bytes, std::size_t checkBytes,
                                     MessageKind kind) const {
  checkBytes = std::min(checkBytes, bytes.size());
  const std::string_view body = bytes.substr(0, bytes.size() - checkBytes);
  const Bytes masked = MaskMessage(body, kind);
  const std::string_view check = bytes.substr(bytes.size() - checkBytes);
  const bool changed = masked != body;
  // The text leaves out a long tail of spaces (a settlement message is mostly spaces).
  std::size_t textEnd = masked.size();
  while (textEnd > 0 && masked[textEnd - 1] == ' ') --textEnd;
  if (masked.size() - textEnd < kShortestSummarisedTail) textEnd = masked.size();
  std::string text = ReadableText(std::string_view(masked).substr(0, textEnd), code_);
  if (textEnd < masked.size()) {
    text += " (and " + std::to_string(masked.size() - textEnd) + " spaces)";
  }
  // Beside masked bytes the check bytes are left out: their verdict alone is shown.
  const std::string shown = changed ? masked : masked + std::string(check);
  if (format_ == TranscriptFormat::kJsonLines) {
    JsonObject entry;
    entry.Add("time", TimeStamp(true)).Add("session", session).Add("direction", direction);
    entry.Add("length", static_cast<long long>(bytes.size()));
    entry.Add("hex", BytesToHex(shown)).Add("text", text);
    AddCheck(entry, body, check, changed);
    entry.Add("masked", changed);
    return entry.Text() + "\n";
  }
  std::string entry = Heading(session);
  entry.append(direction).append("  ").append(std::to_string(bytes.size()));
  entry.append(bytes.size() == 1 ? " byte" : " bytes");
  entry.append(changed ? ", card data masked\n" : "\n");
  entry += HexDump(shown);
  entry += "  text: " + text;
  if (!check.empty()) entry += CheckVerdict(body, check, changed);
  entry += "\n";
  return entry;
}

void Transcript::Relayed(std::string_view session, std::string_view direction,
                         const SplitMessage& message, MessageKind kind) {
  using Ending = SplitMessage::Ending;
  if (message.ending == Ending::kDropped) {
    Note(session, "the cut message ended " + std::to_string(message.droppedBytes) +
                      " bytes later; they were relayed unchanged and are not logged");
    return;
  }
  Message(session, direction, message.bytes, message.checkBytes, kind);
  if (message.ending == Ending::kCut) {
    Note(session, "message cut at " + std::to_string(message.bytes.size()) +
                      " bytes, its protocol's limit: the bytes after them, up to its end, "
                      "were relayed unchanged and are not logged");
  } else if (message.ending == Ending::kUnended) {
    Note(session, "that message has no end: the relay ended before it");
  }
}

void Transcript::Note(std::string_view session, std::string_view text) {
  Write(NoteEntry(session, text));
}

std::string Transcript::NoteEntry(std::string_view session, std::string_view text) const {
  if (format_ == TranscriptFormat::kJsonLines) {
    JsonObject entry;
    entry.Add("time", TimeStamp(true)).Add("session", session).Add("note", text);
    return entry.Text() + "\n";
  }
  std::string entry = Heading(session);
  entry.append(text).append(1, '\n');
  return entry;
}

void CountedWriter::Write(std::string_view entry, bool flush, unsigned long entries) {
  if (entries == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  errno = 0;
  const bool written = std::fwrite(entry.data(), 1, entry.size(), out_) == entry.size() &&
                       (!flush || std::fflush(out_) == 0);
  if (written) return;
  const int why = errno;
  std::clearerr(out_);
  const bool first = lost_ == 0;
  lost_ += entries;
  if (first) {
    std::fprintf(stderr,
                 "%s: an entry could not be written (%s); such entries are lost and counted\n",
                 what_.c_str(), why != 0 ? std::strerror(why) : "write failed");
  }
}

unsigned long CountedWriter::lost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lost_;
}

std::FILE* OpenTranscriptOutput(const std::string& path, std::string& why) {
  return OpenOutputWithoutWaiting(path, false, why);
}

std::FILE* OpenReplacedOutput(const std::string& path, std::string& why) {
  return OpenOutputWithoutWaiting(path, true, why);
}

// The names are case-sensitive, and `format` keeps its value when false is returned.
bool ParseTranscriptFormat(std::string_view name, TranscriptFormat& format) {
  if (name == "text") {
    format = TranscriptFormat::kText;
  } else if (name == "json") {
    format = TranscriptFormat::kJsonLines;
  } else {
    return false;
  }
  return true;
}

}  // namespace zepra::tools
