// Exported entry points of the serial terminal link.
#include <cstring>
#include <span>

#include "platform/platform.h"
#include "serial/block_io.h"
#include "serial/line_settings.h"
#include "serial/port_connection.h"
#include "serial/port_table.h"
#include "serial/serial_link.h"
#include "serial/terminal_messages.h"
#include "trace/export_trace.h"
#include "zepra.h"

namespace {

using zepra::serial::WriteEnd;
using zepra::trace::ExportCall;
using zepra::trace::TextCode;

// The serial functions' link: the platform in force (its trace layer included) and the
// process's one port table.
zepra::serial::SerialLink PlatformSerialLink() {
  return {zepra::platform::Serial(), zepra::platform::System(), zepra::serial::Ports()};
}

const unsigned char* Bytes(const char* data) {
  return reinterpret_cast<const unsigned char*>(data);
}

unsigned char* Bytes(char* data) { return reinterpret_cast<unsigned char*>(data); }

// The writers' result: 0 when nothing was written and nothing shown to the user, else 1
// (a failure once the write had begun has been shown in the "<CE-%u>" box).
int WriteResult(WriteEnd end) {
  return end == WriteEnd::kFailedAtOnce || end == WriteEnd::kRefused ? 0 : 1;
}

// A count of the readers, or -1 when no message came.
int MessageResult(std::optional<std::size_t> count) {
  return count ? static_cast<int>(*count) : -1;
}

// The call line of the two block calls: window, buffer, count, port.
void TraceBlockCall(ExportCall& call, ZEPRA_WINDOW window, const char* bufferName,
                    const void* buffer, const char* countName, int count, int port) {
  if (!call.on()) return;
  call.Pointer("window", window).Pointer(bufferName, buffer).Number(countName, count);
  call.Number("port", port).Begin();
}

}  // namespace

// A null pointer or a length that cannot be gets the function's failure result at once: no
// device call, no pause, no message box. The bytes that go out or come in are traced by the
// serial code as the messages they are; the call lines show their buffers and lengths.
extern "C" {

int ZEPRA_CALL OpenConnection(ZEPRA_WINDOW window, int port, int baudRate, int byteSize,
                              const char* parity, const char* stopBits) noexcept {
  ExportCall call("OpenConnection");
  if (call.on()) {
    call.Pointer("window", window).Number("port", port).Number("baudRate", baudRate);
    // Only the bytes that choosing the settings reads: a letter, and "1.5" as far as it
    // matches.
    call.Number("byteSize", byteSize);
    call.Bytes("parity", parity,
               static_cast<long long>(zepra::serial::ParityBytesRead(parity)));
    call.Bytes("stopBits", stopBits,
               static_cast<long long>(zepra::serial::StopBitsBytesRead(stopBits)));
    call.Begin();
  }
  if (parity == nullptr || stopBits == nullptr) return call.Returned(0);
  // window is not used: the box of a port that will not open has no owner.
  const zepra::serial::OpenResult opened =
      zepra::serial::OpenPort(PlatformSerialLink(), port, baudRate, byteSize, parity, stopBits);
  const bool ok = opened.end == zepra::serial::OpenEnd::kOpened;
  return call.Returned(ok ? opened.settingsApplied : 0);
}

int ZEPRA_CALL CloseConnection(ZEPRA_WINDOW window, int port) noexcept {
  ExportCall call("CloseConnection");
  if (call.on()) call.Pointer("window", window).Number("port", port).Begin();
  zepra::serial::ClosePort(PlatformSerialLink(), port);
  return call.Returned(1);  // always: nothing of the close is checked
}

int ZEPRA_CALL ReadCommBlock(ZEPRA_WINDOW window, char* buffer, int maximum,
                             int port) noexcept {
  ExportCall call("ReadCommBlock");
  TraceBlockCall(call, window, "buffer", buffer, "maximum", maximum, port);
  if (buffer == nullptr) return call.Returned(0);
  // The buffer holds at least 4 bytes, zeroed whatever is read after.
  std::memset(buffer, 0, 4);
  // The application's DWORD maximum: a negative one would be some four billion bytes, so
  // it reads nothing, as a maximum of 0 does.
  const std::size_t wanted = maximum < 0 ? 0u : static_cast<std::size_t>(maximum);
  const std::size_t count =
      zepra::serial::ReadBlock(PlatformSerialLink(), window, {Bytes(buffer), wanted}, port);
  return call.Returned(static_cast<int>(count));
}

int ZEPRA_CALL WriteCommBlock(ZEPRA_WINDOW window, const char* data, int length,
                              int port) noexcept {
  ExportCall call("WriteCommBlock");
  TraceBlockCall(call, window, "data", data, "length", length, port);
  // A negative length would be taken as some four billion bytes to send.
  if (data == nullptr || length < 0) return call.Returned(0);
  const std::span block(Bytes(data), static_cast<std::size_t>(length));
  return call.Returned(
      WriteResult(zepra::serial::WriteBlock(PlatformSerialLink(), window, block, port)));
}

// The third argument is neither read nor written, so it may be null.
int ZEPRA_CALL ReadComm(ZEPRA_WINDOW window, int port, void* unused) noexcept {
  ExportCall call("ReadComm");
  if (call.on()) {
    call.Pointer("window", window).Number("port", port).Pointer("third", unused).Begin();
  }
  return call.Returned(
      MessageResult(zepra::serial::ReadMessage(PlatformSerialLink(), window, port)));
}

int ZEPRA_CALL VBReadComm(ZEPRA_WINDOW window, int port, char* target) noexcept {
  ExportCall call("VBReadComm");
  if (call.on()) {
    call.Pointer("window", window).Number("port", port).Pointer("target", target).Begin();
  }
  if (target == nullptr) return call.Returned(-1);  // as when no message came: no ACK
  const int count = MessageResult(
      zepra::serial::ReadTerminalMessage(PlatformSerialLink(), window, port, Bytes(target)));
  // What the application got: the message converted to code page 949.
  return call.Returned(count, [&] { call.Bytes("target", target, count); });
}

int ZEPRA_CALL VBWriteCommBlock(ZEPRA_WINDOW window, const char* data, int length,
                                int port) noexcept {
  ExportCall call("VBWriteCommBlock");
  // The message as the application gave it, in code page 949; read only as far as the
  // call reads it (it refuses a longer one unread).
  const bool taken = length >= 0 && length <= zepra::serial::kLongestOutgoingMessage;
  if (call.on()) {
    call.Pointer("window", window);
    if (length <= zepra::serial::kLongestOutgoingMessage) {
      call.Bytes("data", data, length, TextCode::kCp949);
    } else {
      call.Pointer("data", data);
    }
    call.Number("length", length).Number("port", port).Begin();
  }
  if (data == nullptr || !taken) return call.Returned(0);
  const std::span message(Bytes(data), static_cast<std::size_t>(length));
  return call.Returned(WriteResult(
      zepra::serial::WriteTerminalMessage(PlatformSerialLink(), window, message, port)));
}

}  // extern "C"
