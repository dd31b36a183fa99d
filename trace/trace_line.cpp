// Building a trace line and appending it to the trace file.
#include "trace/trace_line.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "checkcode/crc16.h"
#include "checkcode/lrc.h"
#include "platform/mutex.h"
#include "platform/platform.h"
#include "platform/system_error.h"
#include "trace/card_masking.h"
#include "trace/error_names.h"
#include "trace/trace_switch.h"

namespace zepra::trace {
namespace {

// The longest line: a message of kShownBytes in hex and as text (up to five characters a
// byte, "<ETX>") and what stands around it.
constexpr std::size_t kLineCapacity = 24 * 1024;
constexpr std::string_view kCutMark = " (line cut)";
// Bytes masked beyond those shown, so that a card number or track cut off at the end of
// what is shown is still found whole, and masked.
constexpr std::size_t kMaskMargin = 128;
constexpr std::size_t kMaskAreaSize = TraceLine::kShownBytes + kMaskMargin;
constexpr std::size_t kMemorySize = kLineCapacity + 2 * kMaskAreaSize;
// The trace file's path in the one report of trouble, at most this far.
constexpr std::size_t kLongestPathShown = 1024;

// The run of equal failures now being counted, and the lock for it and for the writes.
platform::Mutex writing;
// Set when an exported call begins; the next line written looks at the file first.
std::atomic<bool> checkFile{false};
RepeatKey lastFailure;
bool lastLineWasFailure = false;
unsigned long long repeats = 0;

// While the trace file cannot be written: the lines lost, since when and why. Told once per
// process apart from the trace (ReportTrouble), and in the file at the head of the first
// line written again.
struct Outage {
  unsigned long long lostLines = 0;
  platform::WallClockTime since;
  platform::ErrorCode code = 0;
  platform::SystemError system;
};
Outage outage;
bool troubleReported = false;

void PutTime(LineBuilder& line, const platform::WallClockTime& time) {
  auto two = [&](int value) {
    line.Put(static_cast<char>('0' + value / 10 % 10));
    line.Put(static_cast<char>('0' + value % 10));
  };
  two(time.year / 100);
  two(time.year % 100);
  line.Put('-');
  two(time.month);
  line.Put('-');
  two(time.day);
  line.Put(' ');
  two(time.hour);
  line.Put(':');
  two(time.minute);
  line.Put(':');
  two(time.second);
  line.Put('.');
  line.Put(static_cast<char>('0' + time.millisecond / 100 % 10));
  two(time.millisecond % 100);
}

void PutHead(LineBuilder& line) {
  platform::TraceOutputApi& output = TracingContext().output;
  PutTime(line, output.LocalTime());
  line.Put(" [");
  line.PutNumber(output.ProcessId());
  line.Put('/');
  line.PutNumber(output.ThreadId());
  line.Put("] ");
}

// "error 10061 (WSAECONNREFUSED), system error 111 (ECONNREFUSED)".
void PutError(LineBuilder& line, std::uint32_t code, const platform::SystemError& system) {
  line.Put("error ");
  line.PutNumber(code);
  if (const std::string_view name = ErrorName(code); !name.empty()) {
    line.Put(" (");
    line.Put(name);
    line.Put(')');
  }
  // On POSIX the errno the code was translated from: the name a reader there knows.
  if (system.number != 0) {
    line.Put(", system error ");
    line.PutNumber(system.number);
    if (system.name != nullptr) {
      line.Put(" (");
      line.Put(system.name);
      line.Put(')');
    }
  }
}

bool AppendOnce(const char* line, std::size_t length, platform::ErrorCode& failure) {
  platform::TraceOutputApi& output = TracingContext().output;
  if (checkFile.exchange(false, std::memory_order_relaxed)) output.CheckFileAtNextAppend();
  return output.AppendOnce(TraceFilePath(), line, length, failure);
}

// Once per process, the first time a line is lost: "zepra: the trace file ... cannot be
// written: error 3 (...)", on the channel apart from the trace.
void ReportTroubleOnce() {
  if (troubleReported) return;
  troubleReported = true;
  char text[kLongestPathShown + 512];
  LineBuilder line;
  line.Reset(text, sizeof text - 2);
  line.Put("zepra: the trace file \"");
  line.Put(std::string_view(TraceFilePath()).substr(0, kLongestPathShown));
  line.Put("\" (ZEPRA_TRACE) cannot be written: ");
  PutError(line, outage.code, outage.system);
  line.Put("; its lines are lost until it can be, and the library's results stay as they are");
  text[line.length()] = '\n';
  text[line.length() + 1] = '\0';
  TracingContext().output.ReportTrouble(text);
}

// "... [4242/4243] the trace file could not be written from 2026-01-05 14:03:22.117 on
// (error 3 ...): 12 lines lost", ahead of the first line written again. True when written.
bool AppendOutageNote() {
  char text[512];
  LineBuilder line;
  line.Reset(text, sizeof text - 1);
  PutHead(line);
  line.Put("the trace file could not be written from ");
  PutTime(line, outage.since);
  line.Put(" on (");
  PutError(line, outage.code, outage.system);
  line.Put("): ");
  line.PutNumber(outage.lostLines);
  line.Put(outage.lostLines == 1 ? " line lost" : " lines lost");
  text[line.length()] = '\n';
  platform::ErrorCode failure = 0;
  return AppendOnce(text, line.length() + 1, failure);
}

// One write of a whole line. A line that cannot be written is lost and counted; nothing
// else changes (no result, no byte of the caller's).
void WriteNow(const char* line, std::size_t length) {
  platform::ErrorCode failure = 0;
  const bool written =
      (outage.lostLines == 0 || AppendOutageNote()) && AppendOnce(line, length, failure);
  if (written) {
    outage.lostLines = 0;
    return;
  }
  if (outage.lostLines++ == 0) {
    outage.since = TracingContext().output.LocalTime();
    outage.code = failure;
    outage.system = platform::TakeSystemErrorBehind(failure);
  }
  ReportTroubleOnce();
}

// Lines wait here, in the order they were made, until the library is about to wait for a
// host, a port or an echo, or an exported call returns: then each goes with a write of its
// own, as before, but while the host or the device is at work rather than between the
// library and it. A line holds no line feed but its last (controls are shown by name).
// What no wait or return has yet written is lost with the process only if it dies inside
// the library between two such points.
constexpr std::size_t kPendingCapacity = 32 * 1024;
char pending[kPendingCapacity];
std::size_t pendingLength = 0;

void WritePending() {
  const char* line = pending;
  const char* const end = pending + pendingLength;
  while (line < end) {
    const void* feed = std::memchr(line, '\n', static_cast<std::size_t>(end - line));
    const char* const next = feed != nullptr ? static_cast<const char*>(feed) + 1 : end;
    WriteNow(line, static_cast<std::size_t>(next - line));
    line = next;
  }
  pendingLength = 0;
}

void Append(const char* line, std::size_t length) {
  if (length > kPendingCapacity - pendingLength) WritePending();
  if (length > kPendingCapacity) {
    WriteNow(line, length);
    return;
  }
  std::memcpy(pending + pendingLength, line, length);
  pendingLength += length;
}

// "... [4242/4243] the same failure 2999 more times (ClearCommError, error 6)".
void WriteRepeatSummary() {
  char text[256];
  LineBuilder line;
  line.Reset(text, sizeof text - 1);
  PutHead(line);
  line.Put("the same failure ");
  line.PutNumber(repeats);
  line.Put(repeats == 1 ? " more time (" : " more times (");
  line.Put(lastFailure.call);
  line.Put(", error ");
  line.PutNumber(lastFailure.code);
  line.Put(')');
  text[line.length()] = '\n';
  Append(text, line.length() + 1);
}

}  // namespace

void WritePendingLines() {
  const platform::MutexLock hold(writing);
  WritePending();
}

void StartTraceAfresh() {
  const platform::MutexLock hold(writing);
  pendingLength = 0;  // the file before had them (TraceToFile)
  TracingContext().output.CloseFile();
  outage = {};
  troubleReported = false;
  platform::TakeSystemErrorBehind(0);  // nothing of an earlier failure on this thread
}

void EndTrace() {
  const platform::MutexLock hold(writing);
  WritePending();
  TracingContext().output.CloseFile();
}

void CheckTraceFileBeforeNextLine() { checkFile.store(true, std::memory_order_relaxed); }

void TraceLine::Release() { std::free(memory_); }

bool TraceLine::Start() {
  if (memory_ == nullptr) memory_ = static_cast<char*>(std::malloc(kMemorySize));
  started_ = memory_ != nullptr;
  if (!started_) return false;
  line_.Reset(memory_, kLineCapacity - kCutMark.size() - 1);
  PutHead(line_);
  return true;
}

TraceLine& TraceLine::Plain(std::string_view text) {
  if (started()) line_.Put(text);
  return *this;
}

TraceLine& TraceLine::Decimal(long long value) {
  if (started()) line_.PutNumber(value);
  return *this;
}

TraceLine& TraceLine::Hex(unsigned long long value, int digits) {
  if (started()) line_.PutHexNumber(value, digits);
  return *this;
}

TraceLine& TraceLine::Pointer(const void* pointer) {
  if (!started()) return *this;
  if (pointer == nullptr) {
    line_.Put("null");
  } else {
    line_.PutHexNumber(reinterpret_cast<std::uintptr_t>(pointer), 2 * sizeof(void*));
  }
  return *this;
}

TraceLine& TraceLine::Ipv4(std::uint32_t networkOrder) {
  if (!started()) return *this;
  unsigned char octets[4];
  std::memcpy(octets, &networkOrder, sizeof octets);  // in memory as on the wire
  for (int i = 0; i < 4; ++i) {
    if (i > 0) line_.Put('.');
    line_.PutNumber(octets[i]);
  }
  return *this;
}

TraceLine& TraceLine::Error(std::uint32_t code) {
  if (started()) PutError(line_, code, platform::TakeSystemErrorBehind(code));
  return *this;
}

unsigned char* TraceLine::maskArea() const {
  return reinterpret_cast<unsigned char*>(memory_ + kLineCapacity);
}

TraceLine::Shown TraceLine::MaskForShowing(const void* bytes, std::size_t count,
                                           Masking masking) {
  const std::size_t masked = count < kMaskAreaSize ? count : kMaskAreaSize;
  char* area = memory_ + kLineCapacity;
  char* scratch = area + kMaskAreaSize;
  if (masked > 0) std::memcpy(area, bytes, masked);
  if (masking == Masking::kSettlement) {
    MaskSettlementMessageInPlace(area, masked, scratch);
  } else {
    MaskCardDataInPlace(area, masked, scratch);
  }
  const std::size_t shown = count < kShownBytes ? count : kShownBytes;
  return {shown, masked > 0 && std::memcmp(area, bytes, shown) != 0};
}

void TraceLine::PutMore(std::size_t count, std::size_t shown) {
  if (count <= shown) return;
  line_.Put(" (and ");
  line_.PutNumber(count - shown);
  line_.Put(" more bytes)");
}

TraceLine& TraceLine::Quoted(const void* bytes, std::size_t count, TextCode code,
                             Masking masking) {
  if (!started()) return *this;
  const Shown shown = MaskForShowing(bytes, count, masking);
  line_.Put('"');
  PutReadable(line_, maskArea(), shown.count, code, true);
  line_.Put('"');
  PutMore(count, shown.count);
  return *this;
}

namespace {

// Whether the message's check bytes hold the check of the bytes between its first and them.
bool CheckMatches(const unsigned char* message, std::size_t count, CheckCode check) {
  const std::size_t checkBytes = static_cast<std::size_t>(check);
  if (count < checkBytes + 1) return false;
  const int coveredLength = static_cast<int>(count - checkBytes - 1);
  if (check == CheckCode::kLrc) {
    // ComputeLrc takes the bytes after its first: those from 1 up to the LRC.
    return checkcode::ComputeLrc(message, coveredLength) == message[count - 1];
  }
  return checkcode::MatchCrc16(message + count - 2, message + 1, coveredLength);
}

}  // namespace

TraceLine& TraceLine::Dump(const void* bytes, std::size_t count, TextCode code, Masking masking,
                           CheckCode check) {
  if (!started()) return *this;
  const Shown shown = MaskForShowing(bytes, count, masking);
  const auto checkBytes = static_cast<std::size_t>(check);
  const bool withheld = shown.masked && checkBytes > 0 && count > checkBytes;
  // The check bytes stand at the end: past what is shown of a longer message, there is
  // nothing of them to hold back.
  const std::size_t body = withheld && count <= kShownBytes ? count - checkBytes : shown.count;
  line_.PutNumber(count);
  line_.Put(count == 1 ? " byte" : " bytes");
  if (shown.masked) line_.Put(", card data masked");
  line_.Put(": ");
  PutHex(line_, maskArea(), body);
  line_.Put(" | ");
  PutReadable(line_, maskArea(), body, code, false);
  if (withheld && count <= kShownBytes) {
    const bool matches = CheckMatches(static_cast<const unsigned char*>(bytes), count, check);
    line_.Put(matches ? ", check matches (not shown)" : ", check does not match (not shown)");
  }
  PutMore(count, shown.count);
  return *this;
}

bool TraceLine::MaskingChanges(const void* bytes, std::size_t count, Masking masking) {
  char area[kShownBytes];
  char scratch[kShownBytes];
  const std::size_t shown = count < kShownBytes ? count : kShownBytes;
  if (shown == 0) return false;
  std::memcpy(area, bytes, shown);
  if (masking == Masking::kSettlement) {
    MaskSettlementMessageInPlace(area, shown, scratch);
  } else {
    MaskCardDataInPlace(area, shown, scratch);
  }
  return std::memcmp(area, bytes, shown) != 0;
}

void TraceLine::Write(const RepeatKey* repeat) {
  if (!started()) return;
  started_ = false;
  const std::size_t length = line_.length();
  char* end = memory_ + length;
  if (line_.cut()) {  // room for the mark and the line feed was kept
    std::memcpy(end, kCutMark.data(), kCutMark.size());
    end += kCutMark.size();
  }
  *end++ = '\n';
  const platform::MutexLock hold(writing);
  if (repeat != nullptr && lastLineWasFailure && *repeat == lastFailure) {
    ++repeats;
    return;
  }
  if (repeats > 0) WriteRepeatSummary();
  repeats = 0;
  lastLineWasFailure = repeat != nullptr;
  if (repeat != nullptr) lastFailure = *repeat;
  Append(memory_, static_cast<std::size_t>(end - memory_));
}

}  // namespace zepra::trace
