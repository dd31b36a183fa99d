// Exported entry points of the serial terminal link.
#include "serial/block_io.h"
#include "serial/message_wait.h"
#include "serial/port_connection.h"
#include "serial/terminal_messages.h"
#include "zepra.h"

namespace {

const unsigned char* Bytes(const char* data) {
  return reinterpret_cast<const unsigned char*>(data);
}

unsigned char* Bytes(char* data) { return reinterpret_cast<unsigned char*>(data); }

}  // namespace

// A null pointer gets the function's failure result at once: no device call, no pause,
// no message box.
extern "C" {

int ZEPRA_CALL OpenConnection(ZEPRA_WINDOW window, int port, int baudRate, int byteSize,
                              const char* parity, const char* stopBits) noexcept {
  if (parity == nullptr || stopBits == nullptr) return 0;
  return zepra::serial::OpenConnection(window, port, baudRate, byteSize, parity, stopBits);
}

int ZEPRA_CALL CloseConnection(ZEPRA_WINDOW window, int port) noexcept {
  return zepra::serial::CloseConnection(window, port);
}

int ZEPRA_CALL ReadCommBlock(ZEPRA_WINDOW window, char* buffer, int maximum,
                             int port) noexcept {
  if (buffer == nullptr) return 0;
  // The application's DWORD maximum: a negative one would be some four billion bytes, so
  // it reads nothing, as a maximum of 0 does (the buffer's first four bytes still zeroed).
  const unsigned int wanted = maximum < 0 ? 0u : static_cast<unsigned int>(maximum);
  return zepra::serial::ReadCommBlock(window, Bytes(buffer), wanted, port);
}

int ZEPRA_CALL WriteCommBlock(ZEPRA_WINDOW window, const char* data, int length,
                              int port) noexcept {
  if (data == nullptr) return 0;
  return zepra::serial::WriteCommBlock(window, Bytes(data), length, port);
}

// The third argument is neither read nor written, so it may be null.
int ZEPRA_CALL ReadComm(ZEPRA_WINDOW window, int port, void* /*unused*/) noexcept {
  return zepra::serial::ReadComm(window, port);
}

int ZEPRA_CALL VBReadComm(ZEPRA_WINDOW window, int port, char* target) noexcept {
  if (target == nullptr) return -1;  // as when no message came: nothing read, no ACK
  return zepra::serial::VBReadComm(window, port, Bytes(target));
}

int ZEPRA_CALL VBWriteCommBlock(ZEPRA_WINDOW window, const char* data, int length,
                                int port) noexcept {
  if (data == nullptr) return 0;
  return zepra::serial::VBWriteCommBlock(window, Bytes(data), length, port);
}

}  // extern "C"
