// The hostile host of the exchange fuzz targets: a fuzz input read as what the host does,
// played to the library through the fake sockets.
//
// Byte 0 chooses a platform call that fails (0x00 to 0x7F: none; 0x80 + n: the call
// numbered n + 1 of the run, counting every fake call), byte 1 is a choice of the target's
// own, and the rest is the host's byte stream, in which DLE (0x10) starts an escape:
//   DLE DLE      the byte 0x10 itself
//   DLE B        a read that would block; DLE I: an interrupted read (both are retried)
//   DLE E        a read that fails (connection reset)
//   DLE C        the host closes the connection; DLE S: the host falls silent, so that
//                the library's next wait runs out; either ends the script
//   DLE R n b    the byte b, n + 1 times: long messages from a few input bytes
// Any other escape is skipped. After the last byte the host closes the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fake_calls.h"
#include "tests/support/fake_sockets.h"

namespace zepra::fuzz {

struct HostScript {
  struct Event {
    enum Kind { kBytes, kReadFails } kind;
    std::string bytes;              // kBytes
    platform::ErrorCode error = 0;  // kReadFails
  };

  int failedCall = 0;  // 0: none
  unsigned char variant = 0;
  std::vector<Event> events;
  std::string hostBytes;  // every byte the host sends, in order
  bool closes = true;     // false: the host falls silent after its last event
};

// The most bytes a script lets the host send, so that repeats cannot make a run slow.
inline constexpr std::size_t kLongestHostStream = 16 * 1024;

HostScript ReadHostScript(const std::uint8_t* data, std::size_t size);

// Queues the script on the fake sockets and plans its failed call on `calls`.
void PlayHostScript(const HostScript& script, testing::FakeCalls& calls,
                    testing::FakeSockets& sockets);

}  // namespace zepra::fuzz
