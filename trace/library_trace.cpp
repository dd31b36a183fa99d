// The hooks of the protocol code: messages, texts for the caller and notes.
#include "trace/library_trace.h"

#include "wire/control_bytes.h"

namespace zepra::trace {

void HostMessage(Direction direction, const unsigned char* bytes, std::size_t count,
                 Masking masking, CheckCode check) {
  if (!Tracing()) return;
  TraceLine line;
  if (!line.Start()) return;
  line.Plain(direction == Direction::kSent ? "host sent " : "host received ");
  line.Dump(bytes, count, TextCode::kCp949, masking, check).Write();
}

void HostReceiveFailed(const unsigned char* bytes, std::size_t count, Masking masking,
                       std::string_view why) {
  if (!Tracing()) return;
  TraceLine line;
  if (!line.Start()) return;
  line.Plain("host receive failed (").Plain(why).Plain(")");
  if (count > 0) line.Plain(" after ").Dump(bytes, count, TextCode::kCp949, masking);
  line.Write();
}

void SerialMessage(int port, Direction direction, const unsigned char* bytes,
                   std::size_t count, CheckCode check) {
  if (!Tracing()) return;
  TraceLine line;
  if (!line.Start()) return;
  if (check == CheckCode::kNone && count >= 3 && bytes[count - 2] == wire::kEtx) {
    check = CheckCode::kLrc;
  }
  line.Plain("serial port ").Decimal(port);
  line.Plain(direction == Direction::kSent ? " sent " : " received ");
  line.Dump(bytes, count, TextCode::kJohab, Masking::kFreeText, check).Write();
}

void SerialMessageFailed(int port, const unsigned char* bytes, std::size_t count,
                         std::string_view why) {
  if (!Tracing()) return;
  TraceLine line;
  if (!line.Start()) return;
  line.Plain("serial port ")
      .Decimal(port)
      .Plain(" message wait given up (")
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
