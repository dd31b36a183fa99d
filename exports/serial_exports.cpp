// Exported entry points of the serial terminal link.
#include "serial/block_io.h"
#include "serial/line_settings.h"
#include "serial/message_wait.h"
#include "serial/port_connection.h"
#include "serial/terminal_messages.h"
#include "trace/export_trace.h"
#include "zepra.h"

namespace {

using zepra::trace::ExportCall;
using zepra::trace::TextCode;

const unsigned char* Bytes(const char* data) {
  return reinterpret_cast<const unsigned char*>(data);
}

unsigned char* Bytes(char* data) { return reinterpret_cast<unsigned char*>(data); }

// The call line of the two block calls: window, buffer, count, port.
void TraceBlockCall(ExportCall& call, ZEPRA_WINDOW window, const char* bufferName,
                    const void* buffer, const char* countName, int count, int port) {
  if (!call.on()) return;
  call.Pointer("window", window).Pointer(bufferName, buffer).Number(countName, count);
  call.Number("port", port).Begin();
}

}  // namespace

// A null pointer gets the function's failure result at once: no device call, no pause,
// no message box. The bytes that go out or come in are traced by the serial code as the
// messages they are; the call lines show their buffers and lengths.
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
  return call.Returned(
      zepra::serial::OpenConnection(window, port, baudRate, byteSize, parity, stopBits));
}

int ZEPRA_CALL CloseConnection(ZEPRA_WINDOW window, int port) noexcept {
  ExportCall call("CloseConnection");
  if (call.on()) call.Pointer("window", window).Number("port", port).Begin();
  return call.Returned(zepra::serial::CloseConnection(window, port));
}

int ZEPRA_CALL ReadCommBlock(ZEPRA_WINDOW window, char* buffer, int maximum,
                             int port) noexcept {
  ExportCall call("ReadCommBlock");
  TraceBlockCall(call, window, "buffer", buffer, "maximum", maximum, port);
  if (buffer == nullptr) return call.Returned(0);
  // The application's DWORD maximum: a negative one would be some four billion bytes, so
  // it reads nothing, as a maximum of 0 does (the buffer's first four bytes still zeroed).
  const unsigned int wanted = maximum < 0 ? 0u : static_cast<unsigned int>(maximum);
  return call.Returned(zepra::serial::ReadCommBlock(window, Bytes(buffer), wanted, port));
}

int ZEPRA_CALL WriteCommBlock(ZEPRA_WINDOW window, const char* data, int length,
                              int port) noexcept {
  ExportCall call("WriteCommBlock");
  TraceBlockCall(call, window, "data", data, "length", length, port);
  if (data == nullptr) return call.Returned(0);
  return call.Returned(zepra::serial::WriteCommBlock(window, Bytes(data), length, port));
}

// The third argument is neither read nor written, so it may be null.
int ZEPRA_CALL ReadComm(ZEPRA_WINDOW window, int port, void* unused) noexcept {
  ExportCall call("ReadComm");
  if (call.on()) {
    call.Pointer("window", window).Number("port", port).Pointer("third", unused).Begin();
  }
  return call.Returned(zepra::serial::ReadComm(window, port));
}

int ZEPRA_CALL VBReadComm(ZEPRA_WINDOW window, int port, char* target) noexcept {
  ExportCall call("VBReadComm");
  if (call.on()) {
    call.Pointer("window", window).Number("port", port).Pointer("target", target).Begin();
  }
  if (target == nullptr) return call.Returned(-1);  // as when no message came: no ACK
  const int count = zepra::serial::VBReadComm(window, port, Bytes(target));
  // What the application got: the message converted to code page 949.
  if (call.on()) call.Result(count).Bytes("target", target, count);
  return count;
}

int ZEPRA_CALL VBWriteCommBlock(ZEPRA_WINDOW window, const char* data, int length,
                                int port) noexcept {
  ExportCall call("VBWriteCommBlock");
  if (call.on()) {
    // The message as the application gave it, in code page 949; read only as far as the
    // call reads it (it refuses a longer one unread).
    const bool read = length <= zepra::serial::kLongestOutgoingMessage;
    call.Pointer("window", window);
    if (read) {
      call.Bytes("data", data, length, TextCode::kCp949);
    } else {
      call.Pointer("data", data);
    }
    call.Number("length", length).Number("port", port).Begin();
  }
  if (data == nullptr) return call.Returned(0);
  return call.Returned(zepra::serial::VBWriteCommBlock(window, Bytes(data), length, port));
}

}  // extern "C"
