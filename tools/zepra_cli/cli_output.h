// What the zepra command prints: results on standard output (as text or one JSON object),
// failure texts on standard error, card data masked unless the user asks for it.
#pragma once

#include <string>
#include <string_view>

#include "tools/common/json.h"
#include "tools/common/transcript.h"

namespace zepra::tools::cli {

struct OutputMode {
  bool json = false;          // --json: one object on standard output, nothing else there
  bool showCardData = false;  // --show-card-data: card numbers and tracks as typed
};

// The bytes as the command shows them: masked (by `kind`) unless card data is to be shown.
std::string Shown(std::string_view bytes, const OutputMode& mode,
                  MessageKind kind = MessageKind::kText);

// A typed argument echoed in an error text: in double quotes, card data masked whatever
// the options, since the argument was not understood.
std::string QuotedInError(std::string_view typed);

// Bytes as text for a reader: code page 949 as UTF-8, control bytes named, a run of four or
// more of one control byte as one name with its count ("<NUL x450>").
std::string ReadableBytes(std::string_view bytes);

// Text mode: "<title> (n bytes):", the dump (hexdump -C) and the text of the shown bytes;
// `checkBytes` trailing bytes are a check code, shown in hex apart from the text (beside
// masked bytes only whether it matches). BytesText is the text that PrintBytes prints.
void PrintBytes(std::string_view title, std::string_view bytes, const OutputMode& mode,
                std::size_t checkBytes = 0);
std::string BytesText(std::string_view title, std::string_view bytes, const OutputMode& mode,
                      std::size_t checkBytes = 0);

// JSON of bytes: {"length":n,"hex":"..","text":".."} (with "check" for check bytes).
std::string BytesJson(std::string_view bytes, const OutputMode& mode,
                      std::size_t checkBytes = 0);

// A line on standard error (text and JSON mode alike), card data masked unless the command
// shows it (--show-card-data): failure texts may repeat what was typed or a file's name.
void PrintError(const std::string& line, const OutputMode& mode = {});

// Text mode: a line on standard output; nothing in JSON mode.
void PrintLine(const OutputMode& mode, const std::string& line);

// JSON mode: the object on standard output.
void PrintJson(const OutputMode& mode, const JsonObject& object);

// Bytes of a text the user typed: escapes undone (\x03, <ETX>), UTF-8 recoded to code page
// 949 (bytes that are no UTF-8 are taken as they are). False with `error` set when an
// escape is malformed.
bool TypedTextToCp949(const std::string& typed, std::string& bytes, std::string& error);

// The hint for a --host that is not a dotted IPv4 address, or empty.
std::string AddressHint(const std::string& address);

// The text in a zero-filled result buffer: up to its first zero byte.
std::string TextInBuffer(const char* buffer, std::size_t size);

}  // namespace zepra::tools::cli
