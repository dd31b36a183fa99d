// Block read and write on an open port: the exported ReadCommBlock, WriteCommBlock and
// ReadComm, the one-byte poll ReadCommByte, and the reads and writes of a device that they
// and the terminal messages share.
//
// Every operation here waits until its overlapped operation has ended. A port number
// outside 1 to 10 is refused at once: 0 bytes read, 0 from a write, 255 from a poll, -1
// from ReadComm. window only owns the "<CE-%u>" message box of a waited-for operation that
// fails. The functions taking a port take its read or write lock (serial/port_table.h);
// the ones taking a device are their bodies, for callers that hold the lock already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/serial_api.h"
#include "platform/system_api.h"
#include "trace/trace_line.h"

namespace zepra::serial {

// Every write waits this long first, so that the terminal has turned its line around.
inline constexpr std::uint32_t kPauseBeforeWriteMs = 100;
// The total time-outs that OpenConnection gives a port's reads and writes.
inline constexpr std::uint32_t kReadTimeoutMs = 1000;
inline constexpr std::uint32_t kWriteTimeoutMs = 1000;

// What ReadCommByte returns when no byte was read (a received 0xFF looks the same).
inline constexpr int kNoByte = 255;

// ---- The exported block functions: the results the application sees ---------------------

// Zeroes buffer[0..3] (buffer: at least 4 bytes, and at least `maximum`), then reads the
// bytes already waiting, at most `maximum`. Returns the count placed in buffer, 0 when
// none: nothing waiting, the status query failed, the read failed at once, or the port is
// being closed. A read that had to wait and then failed shows the "<CE-%u>" box and
// returns the count its wait reported.
int ReadCommBlock(platform::WindowHandle window, unsigned char* buffer, std::size_t maximum,
                  int port);

// Pauses 100 ms, then writes `length` bytes. Returns 1 when written, or when a write
// that had to wait failed (shown in the "<CE-%u>" box); 0 when the write failed at once,
// length is negative, or the port is being closed (nothing written).
int WriteCommBlock(platform::WindowHandle window, const unsigned char* data, int length,
                   int port);

// One poll: the byte read (0 to 254), or kNoByte when none was read.
int ReadCommByte(platform::WindowHandle window, int port);

// Waits for one message and returns its count with the ETX, or -1 (30 s idle, a message
// longer than 1024 bytes, the port being closed, its device gone, or a port outside 1 to
// 10). The message
// itself is not handed out: the export has no length for its third argument.
int ReadComm(platform::WindowHandle window, int port);

// ---- The reads and writes of a device, for callers holding the port's lock -------------

// ReadCommBlock's read from `device` into `buffer`, without the zeroing: the count read,
// never more than buffer.size(). *deviceGone (may be null) is set when nothing was read
// because the device has gone (serial/device_gone.h), and left as it was otherwise.
[[nodiscard]] std::size_t ReadWaiting(platform::WindowHandle window,
                                      platform::DeviceHandle device,
                                      std::span<unsigned char> buffer,
                                      bool* deviceGone = nullptr);

// One poll of a device: the byte read (0 to 255: a 0xFF, which ReadCommByte cannot tell
// from no byte, is told apart here), or nullopt when none was read; *deviceGone as above.
[[nodiscard]] std::optional<unsigned char> PollByte(platform::WindowHandle window,
                                                    platform::DeviceHandle device,
                                                    bool* deviceGone = nullptr);

// How a write to a device ended. The writers' result is 0 for kFailedAtOnce (nothing shown
// to the user), 1 for the others.
enum class WriteEnd {
  kWritten,       // every byte, or what the write time-out let through
  kFailureShown,  // a write that had begun failed: the "<CE-%u>" box has shown it
  kFailedAtOnce,  // the first piece failed at once, the device's error state cleared
};
inline int WriteResult(WriteEnd end) { return end == WriteEnd::kFailedAtOnce ? 0 : 1; }

// Writes `data` to `device`. A device that takes only part of the bytes is given the rest,
// piece by piece, as long as each piece moves something and the write time-out since the
// start has not passed; what is left then stays unwritten (kWritten all the same).
[[nodiscard]] WriteEnd WriteWhole(platform::WindowHandle window, platform::DeviceHandle device,
                                  std::span<const unsigned char> data);
// WriteWhole, and its trace line once its end is known: sent, or not sent and why. `check`:
// the data's trailing check code.
[[nodiscard]] WriteEnd WriteTraced(platform::WindowHandle window, platform::DeviceHandle device,
                                   int port, std::span<const unsigned char> data,
                                   trace::CheckCode check);

}  // namespace zepra::serial
