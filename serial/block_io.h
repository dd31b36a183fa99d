// Block read and write on an open port, and the one-byte poll of the message readers.
//
// Every operation here waits until its overlapped operation has ended. A port number
// outside 1 to 10 is refused at once: 0 bytes read, 0 from a write, 255 from a poll.
// window only owns the "<CE-%u>" message box of a waited-for operation that fails.
#pragma once

#include <cstdint>

#include "platform/serial_api.h"
#include "platform/system_api.h"

namespace zepra::serial {

// Every write waits this long first, so that the terminal has turned its line around.
inline constexpr std::uint32_t kPauseBeforeWriteMs = 100;

// What ReadCommByte returns when no byte was read (a received 0xFF looks the same).
inline constexpr int kNoByte = 255;

// Zeroes buffer[0..3] (buffer: at least 4 bytes, and at least `maximum`), then reads the
// bytes already waiting, at most `maximum`. Returns the count placed in buffer, 0 when
// none: nothing waiting, the status query failed, or the read failed at once. A read
// that had to wait and then failed shows the "<CE-%u>" box and returns the count its
// wait reported.
int ReadCommBlock(platform::WindowHandle window, unsigned char* buffer, std::uint32_t maximum,
                  int port);

// Pauses 100 ms, then writes `length` bytes. Returns 1 when written, or when a write
// that had to wait failed (shown in the "<CE-%u>" box); 0 when the write failed at once,
// or length is negative (nothing written).
int WriteCommBlock(platform::WindowHandle window, const unsigned char* data, int length,
                   int port);

// The write itself, shared with the terminal message writer: starts it on `device` and
// ends as WriteCommBlock does.
int WriteAndComplete(platform::WindowHandle window, platform::DeviceHandle device,
                     const unsigned char* data, std::uint32_t count);

// One poll: the byte read (0 to 254), or kNoByte when none was read.
int ReadCommByte(platform::WindowHandle window, int port);

// Ends a read or write that Start* left pending, through `wait` (WaitRead or WaitWrite),
// waiting again while it is incomplete. A failure shows the "<CE-%u>" box for its code,
// owned by window, and clears the device's error state. Returns the count the last wait
// reported, whether the operation ended well or not.
std::uint32_t AwaitPendingOperation(platform::WindowHandle window,
                                    platform::DeviceHandle device,
                                    bool (platform::SerialApi::*wait)(platform::DeviceHandle,
                                                                      std::uint32_t*));

}  // namespace zepra::serial
