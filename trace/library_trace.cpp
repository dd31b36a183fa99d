// The hooks of the protocol code: messages, texts for the caller and notes.
#include "trace/library_trace.h"

#include "wire/control_bytes.h"

namespace zepra::trace {
namespace {

// A terminal message's check: the one the caller names, else the byte after an ETX that
// ends the block, as the terminal link frames its messages.
CheckCode TerminalCheck(const unsigned char* bytes, std::size_t count, CheckCode named) {
  if (named != CheckCode::kNone) return named;
  return count >= 3 && bytes[count - 2] == wire::kEtx ? CheckCode::kLrc : CheckCode::kNone;
}

}  // namespace

void HostMessage(Direction direction, const unsigned char* bytes, std::size_t count,
                 Masking masking, CheckCode check) {
  if (!Tracing()) return;
  TraceLine line;
  if (!line.Start()) return;
  line.Plain(direction == Direction::kSent ? "sent to the host: " : "received from the host: ");
  line.Dump(bytes, count, TextCode::kCp949, masking, check).Write();
}

void HostReceiveFailed(const unsigned char* bytes, std::size_t count, Masking masking,
                       std::string_view why) {
  if (!Tracing()) return;
  TraceLine line;
  if (!line.Start()) return;
  line.Plain("receive from the host failed (").Plain(why).Plain(")");
  if (count > 0) line.Plain(" after ").Dump(bytes, count, TextCode::kCp949, masking);
  line.Write();
}

void SerialMessage(int port, Direction direction, const unsigned char* bytes, std::size_t count,
                   CheckCode check) {
  if (!Tracing()) return;
  TraceLine line;
  if (!line.Start()) return;
  line.Plain(direction == Direction::kSent ? "sent to the terminal on port "
                                           : "received from the terminal on port ");
  line.Decimal(port).Plain(": ");
  line.Dump(bytes, count, TextCode::kJohab, Masking::kFreeText,
            TerminalCheck(bytes, count, check))
      .Write();
}

void SerialWriteFailed(int port, const unsigned char* bytes, std::size_t count, CheckCode check,
                       bool atOnce) {
  if (!Tracing()) return;
  TraceLine line;
  if (!line.Start()) return;
  line.Plain(atOnce ? "not sent to the terminal on port "
                    : "the write to the terminal on port ");
  line.Decimal(port).Plain(atOnce ? ", the write failed at once: "
                                  : " failed after it began: ");
  line.Dump(bytes, count, TextCode::kJohab, Masking::kFreeText,
            TerminalCheck(bytes, count, check))
      .Write();
}

void SerialMessageFailed(int port, const unsigned char* bytes, std::size_t count,
                         std::string_view why) {
  if (!Tracing()) return;
  TraceLine line;
  if (!line.Start()) return;
  line.Plain("message from the terminal on port ")
      .Decimal(port)
      .Plain(" given up (")
      .Plain(why)
      .Plain(")");
  if (count > 0) line.Plain(" after ").Dump(bytes, count, TextCode::kJohab, Masking::kFreeText);
  line.Write();
}

void CallerText(std::string_view buffer, std::string_view label, std::string_view text) {
  if (!Tracing()) return;
  TraceLine line;
  if (!line.Start()) return;
  line.Plain(buffer).Plain(" ");
  // An empty label is left out together with its space, so the buffer name and the text stay one
  // space apart.
  if (!label.empty()) line.Plain(label).Plain(" ");
  line.Quoted(text.data(), text.size(), TextCode::kCp949).Write();
}

void Note(std::string_view text) {
  if (!Tracing()) return;
  TraceLine line;
  if (line.Start()) line.Plain(text).Write();
}

}  // namespace zepra::trace
