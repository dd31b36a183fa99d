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

extern "C" {

int ZEPRA_CALL OpenConnection(ZEPRA_WINDOW window, int port, int baudRate, int byteSize,
                              const char* parity, const char* stopBits) {
  return zepra::serial::OpenConnection(window, port, baudRate, byteSize, parity, stopBits);
}

int ZEPRA_CALL CloseConnection(ZEPRA_WINDOW window, int port) {
  return zepra::serial::CloseConnection(window, port);
}

int ZEPRA_CALL ReadCommBlock(ZEPRA_WINDOW window, char* buffer, int maximum, int port) {
  // The maximum is taken as unsigned, as the application's DWORD.
  return zepra::serial::ReadCommBlock(window, Bytes(buffer), static_cast<unsigned int>(maximum),
                                      port);
}

int ZEPRA_CALL WriteCommBlock(ZEPRA_WINDOW window, const char* data, int length, int port) {
  return zepra::serial::WriteCommBlock(window, Bytes(data), length, port);
}

int ZEPRA_CALL ReadComm(ZEPRA_WINDOW window, int port, void* /*unused*/) {
  return zepra::serial::ReadComm(window, port);
}

int ZEPRA_CALL VBReadComm(ZEPRA_WINDOW window, int port, char* target) {
  return zepra::serial::VBReadComm(window, port, Bytes(target));
}

int ZEPRA_CALL VBWriteCommBlock(ZEPRA_WINDOW window, const char* data, int length, int port) {
  return zepra::serial::VBWriteCommBlock(window, Bytes(data), length, port);
}

}  // extern "C"
