// Block read and write on an open port: the bodies of the exported ReadCommBlock,
// WriteCommBlock and ReadComm, and the reads and writes of a device that they and the
// terminal messages share. Carried out in block_read.cpp (reads) and block_write.cpp
// (writes).
//
// Every operation here waits until its overlapped operation has ended. A port number
// outside 1 to 10 is refused at once. window only owns the "<CE-%u>" message box of a
// waited-for operation that fails. The functions taking a port take its read or write lock
// (serial/port_table.h); the ones taking a device are their bodies, for callers that hold
// the lock already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/mutex.h"
#include "platform/serial_api.h"
#include "platform/system_api.h"
#include "serial/port_table.h"
#include "serial/serial_link.h"
#include "trace/trace_line.h"

namespace zepra::serial {

// Every write waits this long first, so that the terminal has turned its line around.
inline constexpr std::uint32_t kPauseBeforeWriteMs = 100;
// The total time-outs that an open gives a port's reads and writes.
inline constexpr std::uint32_t kReadTimeoutMs = 1000;
inline constexpr std::uint32_t kWriteTimeoutMs = 1000;

// How a write to a port or a device ended.
enum class [[nodiscard]] WriteEnd{
    kWritten,       // every byte, or what the write time-out let through
    kFailureShown,  // a write that had begun failed: the "<CE-%u>" box has shown it
    kFailedAtOnce,  // the first piece failed at once, the device's error state cleared
    kRefused,       // nothing tried: a port outside 1 to 10, or one being closed
};

// ---- By port number, taking the port's lock -------------------------------------------

// Reads the bytes already waiting, at most buffer.size(). Returns the count placed in
// buffer, 0 when none: nothing waiting, the status query failed, the read failed at once,
// or the port is refused or being closed. A read that had to wait and then failed shows
// the "<CE-%u>" box and returns the count its wait reported.
[[nodiscard]] std::size_t ReadBlock(const SerialLink& link, platform::WindowHandle window,
                                    std::span<unsigned char> buffer, int port);

// Pauses 100 ms, then writes `data`.
WriteEnd WriteBlock(const SerialLink& link, platform::WindowHandle window,
                    std::span<const unsigned char> data, int port);

// Waits for one message and returns its count with the ETX; nothing after 30 s idle, for a
// message longer than 1024 bytes, the port being closed, its device gone, or a port outside
// 1 to 10. The message itself is not handed out: the export has no length for it.
[[nodiscard]] std::optional<std::size_t> ReadMessage(const SerialLink& link,
                                                     platform::WindowHandle window, int port);

// The frame of every write by port number: takes the port's write lock and pauses 100 ms,
// then runs `write` on the port's device; kRefused, without the pause, for a port outside
// 1 to 10 or one being closed.
template <typename Write>
WriteEnd WriteToPort(const SerialLink& link, int port, Write&& write) {
  if (!IsPortNumber(port)) return WriteEnd::kRefused;
  platform::MutexLock writing(link.ports.WriteLock(port));
  const PortSlot slot = link.ports.Lookup(port);
  if (slot.closing) return WriteEnd::kRefused;
  link.system.Sleep(kPauseBeforeWriteMs);
  return write(slot.device);
}

// ---- The reads and writes of a device, for callers holding the port's lock -------------

// ReadBlock's read from `device` into `buffer`: the count read, never more than
// buffer.size(). *deviceGone (may be null) is set when nothing was read because the device
// has gone (serial/device_gone.h), and left as it was otherwise.
[[nodiscard]] std::size_t ReadWaiting(const SerialLink& link, platform::WindowHandle window,
                                      platform::DeviceHandle device,
                                      std::span<unsigned char> buffer,
                                      bool* deviceGone = nullptr);

// One poll of a device: the byte read (0 to 255), or nullopt when none was read;
// *deviceGone as above.
[[nodiscard]] std::optional<unsigned char> PollByte(const SerialLink& link,
                                                    platform::WindowHandle window,
                                                    platform::DeviceHandle device,
                                                    bool* deviceGone = nullptr);

// Writes `data` to `device`. A device that takes only part of the bytes is given the rest,
// piece by piece, as long as each piece moves something and the write time-out since the
// start has not passed; what is left then stays unwritten (kWritten all the same).
WriteEnd WriteWhole(const SerialLink& link, platform::WindowHandle window,
                    platform::DeviceHandle device, std::span<const unsigned char> data);
// WriteWhole, and its trace line once its end is known: sent, or not sent and why. `check`:
// the data's trailing check code.
WriteEnd WriteTraced(const SerialLink& link, platform::WindowHandle window,
                     platform::DeviceHandle device, int port,
                     std::span<const unsigned char> data, trace::CheckCode check);

}  // namespace zepra::serial
