// The readable transcript of a simulator: every message in hex and as text, card data masked.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "tools/common/korean_text.h"

namespace zepra::tools {

// How a message reads as text: control bytes as <ETX>, other bytes below 0x20 as \xHH, the
// rest converted from `code` to UTF-8.
std::string ReadableText(std::string_view bytes, KoreanCode code);

// Hex dump lines ("  0000  02 31 ...  |.1..|") of `bytes`; a long tail of spaces is
// summarised in one line.
std::string HexDump(std::string_view bytes);

class Transcript {
 public:
  // Writes to `out` (not owned, flushed after every entry); texts decode as `code`.
  explicit Transcript(std::FILE* out, KoreanCode code = KoreanCode::kCp949);

  // One message: a heading "[time] session  direction  n bytes", the hex dump and the text,
  // all from the masked bytes (card numbers and track text never appear in clear).
  // `checkBytes` trailing bytes are a check code, shown apart from the text.
  void Message(std::string_view session, std::string_view direction, std::string_view bytes,
               std::size_t checkBytes = 0);
  // One line of commentary.
  void Note(std::string_view session, std::string_view text);

 private:
  void Write(const std::string& entry);

  std::FILE* out_;
  KoreanCode code_;
  std::mutex mutex_;
};

}  // namespace zepra::tools
