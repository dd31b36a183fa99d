// The hooks of the protocol code: messages, texts for the caller and notes.
#include "trace/library_trace.h"

namespace zepra::trace {

void HostMessage(Direction direction, const unsigned char* bytes, std::size_t count,
                 Masking masking) {
  if (!Tracing()) return;
  TraceLine line;
  if (!line.Start()) return;
  line.Plain(direction == Direction::kSent ? "sent to the host: " : "received from the host: ");
  line.Dump(bytes, count, TextCode::kCp949, masking).Write();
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

void SerialMessage(int port, Direction direction, const unsigned char* bytes,
                   std::size_t count) {
  if (!Tracing()) return;
  TraceLine line;
  if (!line.Start()) return;
  line.Plain(direction == Direction::kSent ? "sent to the terminal on port "
                                           : "received from the terminal on port ");
  line.Decimal(port).Plain(": ");
  line.Dump(bytes, count, TextCode::kJohab, Masking::kFreeText).Write();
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
  if (!label.empty()) line.Plain(label).Plain(" ");
  line.Quoted(text.data(), text.size(), TextCode::kCp949).Write();
}

void Note(std::string_view text) {
  if (!Tracing()) return;
  TraceLine line;
  if (line.Start()) line.Plain(text).Write();
}

}  // namespace zepra::trace
