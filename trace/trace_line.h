// One line of the library's trace: built in memory of its own (taken without a chance of
// an exception, given back when the line goes), card data masked, appended with one write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "trace/line_builder.h"
#include "trace/readable_bytes.h"

namespace zepra::trace {

// How card data is found in bytes: anywhere, by its writings (approval and terminal
// messages, arguments), or field by field in a settlement message.
enum class Masking { kFreeText, kSettlement };

// Trailing check bytes of a message: none, the LRC of the serial link (1: the XOR of the
// bytes after the first), or the CRC-16 of a frame (2: of the bytes between the first and
// the check). Beside masked bytes only whether they match is shown, never the bytes: the
// check of the clear message would narrow the hidden digits down to a few.
enum class CheckCode { kNone = 0, kLrc = 1, kCrc16 = 2 };

// A platform failure that is counted instead of written again while the trace's last line,
// from any thread, was this same failure of the same thread: a poll of a port whose device
// is gone fails thousands of times. The count goes out as one line just before the next
// other line, under that line's time and thread.
struct RepeatKey {
  std::uint32_t thread = 0;
  const char* call = nullptr;  // one of the tracing layer's call names
  std::uint32_t code = 0;
  bool operator==(const RepeatKey&) const = default;
};

// The lines made so far go to the trace file now, with one write: before the library
// waits for anything outside it, and when an exported call returns. Until then a line
// waits in memory, so that the trace's writes fall where the library waits anyway.
void WritePendingLines();
// A new trace file starts afresh: no lines counted as lost, no trouble reported yet, the
// file of the trace before closed. For TraceToFile.
void StartTraceAfresh();
// The trace ends: its file is closed. For TraceToFile.
void EndTrace();
// An exported call begins: before its first line the trace makes sure that the trace file
// is still the one it has open, so that a file rotated away or removed between two calls
// is followed by a new one.
void CheckTraceFileBeforeNextLine();

class TraceLine {
 public:
  // At most this many bytes of one message or argument are shown (the rest is counted):
  // more than the longest host or terminal message.
  static constexpr std::size_t kShownBytes = 2048;

  TraceLine() = default;
  ~TraceLine() {
    if (memory_ != nullptr) Release();
  }
  TraceLine(const TraceLine&) = delete;
  TraceLine& operator=(const TraceLine&) = delete;

  // Starts a new line with its head, "2026-01-05 14:03:22.117 [4242/4243] " (local time,
  // process, thread). False, and every later call does nothing, when no memory was left:
  // the line is lost, the library's call goes on as without a trace.
  bool Start();
  bool started() const { return memory_ != nullptr && started_; }

  TraceLine& Plain(std::string_view text);
  TraceLine& Decimal(long long value);
  TraceLine& Hex(unsigned long long value, int digits = 2);
  TraceLine& Pointer(const void* pointer);      // 0x... or null
  TraceLine& Ipv4(std::uint32_t networkOrder);  // dotted, as the address is on the wire
  // "error 10061 (WSAECONNREFUSED)", on POSIX with the errno behind it: ", system error 111
  // (ECONNREFUSED)".
  TraceLine& Error(std::uint32_t code);
  // The bytes as "text" between quotes, card data masked; past kShownBytes, counted.
  TraceLine& Quoted(const void* bytes, std::size_t count, TextCode code,
                    Masking masking = Masking::kFreeText);
  // "45 bytes[, card data masked]: 31 32 ... 03 | 12...<ETX>", card data masked in both.
  // With a check code whose message is masked, the hex and text stop before it and
  // ", check matches (not shown)" (or "does not match") follows.
  TraceLine& Dump(const void* bytes, std::size_t count, TextCode code, Masking masking,
                  CheckCode check = CheckCode::kNone);

  // Whether masking changes any byte of the first kShownBytes of `bytes` (the check bytes
  // of such data are not to be shown either).
  static bool MaskingChanges(const void* bytes, std::size_t count,
                             Masking masking = Masking::kFreeText);

  // Appends the line to the trace file (at the next WritePendingLines), and ends it.
  void Write(const RepeatKey* repeat = nullptr);

 private:
  struct Shown {
    std::size_t count;  // bytes shown, masked, at maskArea()
    bool masked;        // whether masking changed any of them
  };
  Shown MaskForShowing(const void* bytes, std::size_t count, Masking masking);
  unsigned char* maskArea() const;
  void PutMore(std::size_t count, std::size_t shown);
  void Release();

  char* memory_ = nullptr;
  bool started_ = false;
  LineBuilder line_;
};

}  // namespace zepra::trace
