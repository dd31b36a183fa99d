// Waiting for one ETX-terminated message on a port, poll by poll.
#include "serial/message_wait.h"

#include "serial/block_io.h"
#include "serial/port_table.h"

namespace zepra::serial {

int CollectMessage(platform::WindowHandle window, int port, unsigned char* area, int capacity,
                   int idleLimit) {
  int count = 0;
  int idle = 0;
  for (;;) {
    const int polled = ReadCommByte(window, port);
    if (polled == kNoByte) {
      if (idle > idleLimit) return -1;
      ++idle;
      continue;
    }
    area[count++] = static_cast<unsigned char>(polled);
    --idle;
    if (polled == kEtx) return count;
    if (count == capacity) return -1;
  }
}

int ReadComm(platform::WindowHandle window, int port) {
  if (!IsPortNumber(port)) return -1;
  unsigned char message[kMessageCapacity] = {};
  return CollectMessage(window, port, message, kMessageCapacity, kReadCommIdleLimit);
}

}  // namespace zepra::serial
