// The serial exports, called with the byte buffers the tests hold. The exports make the
// results the application sees (1, 0, -1, the counts), so the tests pin them there; a test
// of the serial functions below them hands in a SerialLink instead.
#pragma once

#include "platform/system_api.h"
#include "zepra.h"

namespace zepra::testing::exported {

inline int OpenConnection(platform::WindowHandle window, int port, int baudRate, int byteSize,
                          const char* parity, const char* stopBits) {
  return ::OpenConnection(window, port, baudRate, byteSize, parity, stopBits);
}

inline int CloseConnection(platform::WindowHandle window, int port) {
  return ::CloseConnection(window, port);
}

inline int ReadCommBlock(platform::WindowHandle window, void* buffer, int maximum, int port) {
  return ::ReadCommBlock(window, static_cast<char*>(buffer), maximum, port);
}

inline int WriteCommBlock(platform::WindowHandle window, const void* data, int length,
                          int port) {
  return ::WriteCommBlock(window, static_cast<const char*>(data), length, port);
}

inline int ReadComm(platform::WindowHandle window, int port) {
  return ::ReadComm(window, port, nullptr);
}

inline int VBReadComm(platform::WindowHandle window, int port, void* target) {
  return ::VBReadComm(window, port, static_cast<char*>(target));
}

inline int VBWriteCommBlock(platform::WindowHandle window, const void* data, int length,
                            int port) {
  return ::VBWriteCommBlock(window, static_cast<const char*>(data), length, port);
}

}  // namespace zepra::testing::exported
