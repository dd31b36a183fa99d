// Whole messages with the terminal: converted, LRC appended on the way out, ACK on the way in.
#include "serial/terminal_messages.h"

#include <cstring>
#include <optional>
#include <span>

#include "checkcode/lrc.h"
#include "hangul/hangul_code.h"
#include "hangul/hangul_text.h"
#include "platform/mutex.h"
#include "platform/platform.h"
#include "serial/block_io.h"
#include "serial/message_wait.h"
#include "serial/port_table.h"
#include "trace/library_trace.h"
#include "wire/control_bytes.h"

namespace zepra::serial {

int VBReadComm(platform::WindowHandle window, int port, unsigned char* target) {
  if (!IsPortNumber(port)) return -1;
  unsigned char received[kMessageCapacity] = {};
  unsigned char converted[kMessageCapacity] = {};
  std::optional<std::size_t> count;
  {
    // The read lock is given back before the ACK takes the write lock, so a close (which
    // takes the write lock first) cannot wait for this reader while it waits for the close.
    platform::MutexLock reading(Ports().ReadLock(port));
    count = CollectMessage(window, port, received, kTerminalIdleLimitMs);
  }
  if (!count) return -1;
  const int length = static_cast<int>(*count);  // at most kMessageCapacity
  hangul::ConvertHangulText(hangul::kToKsx1001, received, converted, length);
  std::memcpy(target, converted, *count);
  WriteCommBlock(window, &wire::kAck, 1, port);  // its result changes nothing for the caller
  return length;
}

int VBWriteCommBlock(platform::WindowHandle window, const unsigned char* data, int length,
                     int port) {
  if (!IsPortNumber(port) || length < 0 || length > kLongestOutgoingMessage) return 0;
  platform::MutexLock writing(Ports().WriteLock(port));
  const PortSlot slot = Ports().Lookup(port);
  if (slot.closing) return 0;
  platform::System().Sleep(kPauseBeforeWriteMs);
  unsigned char frame[kLongestOutgoingMessage + 1] = {};
  hangul::ConvertHangulText(hangul::kToJohab, data, frame, length);
  // frame[length] is still zero here, so the check covers the converted bytes 1 to
  // length - 1, as the terminal expects.
  const auto messageSize = static_cast<std::size_t>(length);
  frame[messageSize] = checkcode::ComputeLrc(frame, length);
  const std::span framed = std::span(frame).first(messageSize + 1);
  return WriteResult(WriteTraced(window, slot.device, port, framed, trace::CheckCode::kLrc));
}

}  // namespace zepra::serial
