// Block read and write on an open port, and the one-byte poll of the message readers.
//
// Every operation here waits until its overlapped operation has ended. A port number
// outside 1 to 10 is refused at once: 0 bytes read, 0 from a write, 255 from a poll.
// window only owns the "<CE-%u>" message box of a waited-for operation that fails.
// The exported functions take the port's read or write lock (serial/port_table.h); the
// ones taking a device are their bodies, for callers that hold the lock already.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/serial_api.h"
#include "platform/system_api.h"

namespace zepra::serial {

// Every write waits this long first, so that the terminal has turned its line around.
inline constexpr std::uint32_t kPauseBeforeWriteMs = 100;
// The total time-outs that OpenConnection gives a port's reads and writes.
inline constexpr std::uint32_t kReadTimeoutMs = 1000;
inline constexpr std::uint32_t kWriteTimeoutMs = 1000;

// What ReadCommByte returns when no byte was read (a received 0xFF looks the same).
inline constexpr int kNoByte = 255;

// Zeroes buffer[0..3] (buffer: at least 4 bytes, and at least `maximum`), then reads the
// bytes already waiting, at most `maximum`. Returns the count placed in buffer, 0 when
// none: nothing waiting, the status query failed, the read failed at once, or the port is
// being closed. A read that had to wait and then failed shows the "<CE-%u>" box and
// returns the count its wait reported.
int ReadCommBlock(platform::WindowHandle window, unsigned char* buffer, std::size_t maximum,
                  int port);

// ReadCommBlock's read from `device`, without the zeroing: never more than `maximum`.
int ReadWaiting(platform::WindowHandle window, platform::DeviceHandle device,
                unsigned char* buffer, std::size_t maximum);

// Pauses 100 ms, then writes `length` bytes. Returns 1 when written, or when a write
// that had to wait failed (shown in the "<CE-%u>" box); 0 when the write failed at once,
// length is negative, or the port is being closed (nothing written).
int WriteCommBlock(platform::WindowHandle window, const unsigned char* data, int length,
                   int port);

// The write itself, shared with the terminal message writer: writes `count` bytes to
// `device` and ends as WriteCommBlock does. A device that takes only part of the bytes
// is given the rest, piece by piece, as long as each piece moves something and the write
// time-out since the start has not passed; the result is 1 whatever was left.
int WriteAndComplete(platform::WindowHandle window, platform::DeviceHandle device,
                     const unsigned char* data, std::size_t count);

// One poll: the byte read (0 to 254), or kNoByte when none was read.
int ReadCommByte(platform::WindowHandle window, int port);

// What one poll of a device took: no byte, or the byte (0 to 255; a 0xFF, which the
// exported poll cannot tell from no byte, is told apart here).
inline constexpr int kNothingRead = -1;
int PollByte(platform::WindowHandle window, platform::DeviceHandle device);

// Ends a read or write that Start* left pending, through `wait` (WaitRead or WaitWrite),
// waiting again while it is incomplete. A failure shows the "<CE-%u>" box for its code,
// owned by window, and clears the device's error state. True when the operation ended
// well; *done receives the count the last wait reported either way.
bool AwaitPendingOperation(platform::WindowHandle window, platform::DeviceHandle device,
                           bool (platform::SerialApi::*wait)(platform::DeviceHandle,
                                                             std::uint32_t*),
                           std::uint32_t* done);

// The "<CE-%u>" box for `code`, owned by window, then the device's error state cleared.
void ReportCommError(platform::WindowHandle window, platform::DeviceHandle device,
                     platform::ErrorCode code);

}  // namespace zepra::serial
