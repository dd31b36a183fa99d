// Whole messages with the terminal: converted, LRC appended on the way out, ACK on the way in.
#include "serial/terminal_messages.h"

#include <cstring>

#include "checkcode/lrc.h"
#include "hangul/hangul_code.h"
#include "hangul/hangul_text.h"
#include "platform/mutex.h"
#include "serial/port_table.h"
#include "trace/library_trace.h"
#include "wire/control_bytes.h"

namespace zepra::serial {

std::optional<std::size_t> ReadTerminalMessage(const SerialLink& link,
                                               platform::WindowHandle window, int port,
                                               unsigned char* target) {
  if (!IsPortNumber(port)) return std::nullopt;
  unsigned char received[kMessageCapacity] = {};
  unsigned char converted[kMessageCapacity] = {};
  std::optional<std::size_t> count;
  {
    // The read lock is given back before the ACK takes the write lock, so a close (which
    // takes the write lock first) cannot wait for this reader while it waits for the close.
    platform::MutexLock reading(link.ports.ReadLock(port));
    count = CollectMessage(link, window, port, received, kTerminalIdleLimitMs);
  }
  if (!count) return std::nullopt;
  const int length = static_cast<int>(*count);  // at most kMessageCapacity
  hangul::ConvertHangulText(hangul::kToKsx1001, received, converted, length);
  std::memcpy(target, converted, *count);
  // Its end changes nothing for the caller: the message has come either way.
  static_cast<void>(WriteBlock(link, window, {&wire::kAck, 1}, port));
  return count;
}

WriteEnd WriteTerminalMessage(const SerialLink& link, platform::WindowHandle window,
                              std::span<const unsigned char> message, int port) {
  return WriteToPort(link, port, [&](platform::DeviceHandle device) {
    unsigned char frame[kLongestOutgoingMessage + 1] = {};
    const auto length = static_cast<int>(message.size());
    hangul::ConvertHangulText(hangul::kToJohab, message.data(), frame, length);
    // frame[length] is still zero here, so the check covers the converted bytes 1 to
    // length - 1, as the terminal expects.
    frame[message.size()] = checkcode::ComputeLrc(frame, length);
    const std::span framed = std::span(frame).first(message.size() + 1);
    return WriteTraced(link, window, device, port, framed, trace::CheckCode::kLrc);
  });
}

}  // namespace zepra::serial
