// The transcript of a simulator or a tap: every message in hex and as text, card data
// masked, as readable text or as JSON lines.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "tools/common/json.h"
#include "tools/common/korean_text.h"
#include "tools/common/message_split.h"

namespace zepra::tools {

enum class TranscriptFormat { kText, kJsonLines };

// Where card data can stand in a message: anywhere (approval and terminal messages, found
// by their writings), or in the record data of a settlement message (masked by field).
enum class MessageKind { kText, kSettlement };

constexpr MessageKind MessageKindOf(StreamProtocol protocol) {
  return protocol == StreamProtocol::kSettlement ? MessageKind::kSettlement
                                                 : MessageKind::kText;
}

// The message bytes fit for a log.
std::string MaskMessage(std::string_view bytes, MessageKind kind);

// Whether `check` is the check code of `body` (both without their first byte, which no check
// covers): two bytes are the CRC-16 of the framed exchange, one the LRC of the serial link.
bool CheckMatches(std::string_view body, std::string_view check);

// How a transcript and the zepra command show a message's check bytes after its text:
// "  check 31C3 (matches)" (or "(does not match)") beside a message shown as it is; beside
// one that masking changed, whether it matches alone, "  check matches (not shown)": the
// check of the clear message would narrow the hidden digits down to a few.
std::string CheckVerdict(std::string_view body, std::string_view check, bool masked);
// The same in a JSON object: "check" (the hex, only when not masked), "check_bytes" and
// "check_matches".
void AddCheck(JsonObject& object, std::string_view body, std::string_view check, bool masked);

// How a message reads as text: control bytes as <ETX>, other bytes below 0x20 as \xHH, the
// rest converted from `code` to UTF-8.
std::string ReadableText(std::string_view bytes, KoreanCode code);

// The local date and time with milliseconds: "2026-01-05 14:03:22.117", or with `iso` the
// RFC 3339 form with the offset from UTC: "2026-01-05T14:03:22.117+09:00".
std::string TimeStamp(bool iso);

// Opens the transcript file `path` for appending (created when missing) without ever
// waiting: a FIFO with no reader is refused at once, and on a FIFO or device writes that
// would wait fail instead (and are counted, see Transcript::lost). Nullptr with `why` set
// ("a FIFO with no reader", or the system's text).
std::FILE* OpenTranscriptOutput(const std::string& path, std::string& why);
// The same for a file that is written anew (a capture): an existing file is replaced.
std::FILE* OpenReplacedOutput(const std::string& path, std::string& why);

// Whole entries to a file from any thread (not owned): an entry that cannot be written (a
// full disk, a reader that does not keep up) is lost and counted, and the first loss is
// reported on standard error at once, as "<what>: an entry could not be written (...)".
class CountedWriter {
 public:
  CountedWriter(std::FILE* out, std::string_view what) : out_(out), what_(what) {}
  // `flush`: the file is buffered, and each entry is to be out at once. `entry` may hold
  // several whole entries, `entries` of them, written in one go.
  void Write(std::string_view entry, bool flush, unsigned long entries = 1);
  unsigned long lost() const;

 private:
  std::FILE* out_;
  std::string what_;
  mutable std::mutex mutex_;
  unsigned long lost_ = 0;
};

class Transcript {
 public:
  // Writes to `out` (not owned, flushed after every entry); texts decode as `code`.
  explicit Transcript(std::FILE* out, KoreanCode code = KoreanCode::kCp949,
                      TranscriptFormat format = TranscriptFormat::kText);

  // Entries that could not be written (a full disk, a reader that does not keep up): each
  // is lost, counted, and the first is reported on standard error at once.
  unsigned long lost() const { return writer_.lost(); }

  // One message, from the masked bytes (card numbers and track data never appear in clear).
  // Text: "[date time] session  direction  n bytes[, card data masked]", the dump in the
  // layout of hexdump -C, and "text: ...  check HHHH (matches)"; JSON: one object with time,
  // session, direction, length, hex, text, check, check_bytes, check_matches and masked.
  // `checkBytes` trailing bytes are a check code (1: LRC, 2: CRC-16), shown apart from the
  // text with whether it matches the clear message; of a masked message the dump and the
  // hex stop before them, and only whether they match is shown (CheckVerdict).
  void Message(std::string_view session, std::string_view direction, std::string_view bytes,
               std::size_t checkBytes = 0, MessageKind kind = MessageKind::kText);
  // A message that a tap reassembled: the message, then a line where it was cut at its
  // protocol's limit or left without its end; or, for the rest of a cut message, the line
  // saying how much of it was relayed and not logged.
  void Relayed(std::string_view session, std::string_view direction,
               const SplitMessage& message, MessageKind kind);
  // One line of commentary.
  void Note(std::string_view session, std::string_view text);

  // The entries of Message and Note, made without writing them, and several such entries
  // written in one go (a session that logs more than one entry before it next waits).
  std::string MessageEntry(std::string_view session, std::string_view direction,
                           std::string_view bytes, std::size_t checkBytes = 0,
                           MessageKind kind = MessageKind::kText) const;
  std::string NoteEntry(std::string_view session, std::string_view text) const;
  void WriteEntries(std::string_view entries, unsigned long count) {
    writer_.Write(entries, true, count);
  }

 private:
  void Write(const std::string& entry) { writer_.Write(entry, true); }

  CountedWriter writer_;
  KoreanCode code_;
  TranscriptFormat format_;
};

// "text" or "json" to a format; false when it is neither.
bool ParseTranscriptFormat(std::string_view name, TranscriptFormat& format);

}  // namespace zepra::tools
