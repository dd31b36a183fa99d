// The trace of one exported call: "call Name(arguments)", then the result, either on the
// same line (calls that only compute) or on a line of its own after the messages and
// failures of the call ("Name returned 1 after 16 ms").
//
// Off, an ExportCall costs one atomic load and two branches. Argument readers read no more
// of the caller's memory than the call itself may read: a text no further than the call's
// own bound, so that a call the export refuses is refused with the trace on as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "trace/trace_line.h"
#include "trace/trace_switch.h"

namespace zepra::trace {

class ExportCall {
 public:
  explicit ExportCall(const char* name) : name_(name), on_(Tracing()) {
    if (on_) CheckTraceFileBeforeNextLine();
  }
  ~ExportCall() {
    if (on_) Finish();
  }
  ExportCall(const ExportCall&) = delete;
  ExportCall& operator=(const ExportCall&) = delete;

  bool on() const { return on_; }

  // The arguments, in order (and after the result, the outputs). Only when on().
  // A text up to its zero byte, masked, read at most `mostRead` bytes far: the bound of the
  // call itself, which reads a text with no zero byte among them only that far and refuses
  // it. Such a text is shown as far as it was read, marked as having no end there.
  static constexpr std::size_t kToItsEnd = std::size_t{1} << 20;
  ExportCall& Text(const char* name, const char* text, std::size_t mostRead = kToItsEnd);
  // `count` bytes (none when count <= 0), masked, in code page 949 or Johab.
  ExportCall& Bytes(const char* name, const void* data, long long count,
                    TextCode code = TextCode::kCp949);
  ExportCall& Number(const char* name, long long value);
  ExportCall& Pointer(const char* name, const void* pointer);
  // The byte a pointer points to (0x31), or null.
  ExportCall& ByteAt(const char* name, const unsigned char* pointer);
  // A check byte of data that masking changes is not shown, only that it is there: the
  // check of the clear data would give hidden digits back.
  ExportCall& CheckByteAt(const char* name, const unsigned char* pointer, bool ofMaskedData);
  // Hex text ("3431..."): `count` characters, masked both as they are and as the bytes they
  // stand for, so that a card number in either writing is hidden.
  ExportCall& HexText(const char* name, const char* text, long long count);
  // Whether masking changes any of `count` bytes of `data` (none when count <= 0), or of
  // the hex text `data` in either writing.
  static bool Masks(const void* data, long long count);
  static bool MasksHexText(const char* text, long long count);
  ExportCall& Ipv4(const char* name, std::uint32_t networkOrder);
  // Track data: never shown, not even masked; only whether it is there.
  ExportCall& Hidden(const char* name, const void* pointer);

  // Writes the call line now: the result follows on a line of its own.
  void Begin();
  // The words of the outcome class after the result, for a host exchange: "DataProcess
  // returned 0 after 15015 ms, outcome unknown (reverse or inquire)".
  ExportCall& Outcome(std::string_view words);
  // The one way an export ends: `return call.Returned(result)`. The result line is written
  // when the ExportCall goes; `outputs`, called only when on, adds what the call wrote
  // (or its outcome) after the result.
  template <typename Value>
  Value Returned(Value result) {
    if (on_) Result(static_cast<long long>(result));
    return result;
  }
  template <typename Value, typename Outputs>
  Value Returned(Value result, Outputs&& outputs) {
    if (on_) {
      Result(static_cast<long long>(result));
      outputs();
    }
    return result;
  }

 private:
  ExportCall& Result(long long result);
  bool StartField(const char* name);
  void CloseArguments();
  void Finish();

  const char* name_;
  bool on_;
  bool begun_ = false;
  bool argumentsClosed_ = false;
  int fields_ = 0;
  std::uint64_t startMs_ = 0;
  TraceLine line_;
};

}  // namespace zepra::trace
