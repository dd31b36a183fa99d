// Building the lines of an exported call.
#include "trace/export_trace.h"

#include <cstring>

#include "platform/platform.h"
#include "trace/card_masking.h"

namespace zepra::trace {
namespace {

// Hex text shown of one argument: the longest any call takes (Hcdcv's 128-character field,
// make_CRC's packed text of a 1024-byte message) and more.
constexpr std::size_t kHexTextShown = 2048;

// The characters of a hex text of `count` that are shown (and masked).
std::size_t HexTextShown(long long count) {
  if (count <= 0) return 0;
  return static_cast<std::size_t>(count) < kHexTextShown ? static_cast<std::size_t>(count)
                                                         : kHexTextShown;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `count` characters of hex text into `masked`: masked as text, and each pair of hex digits
// whose byte masking the bytes hides becomes "**" as well.
void MaskHexText(const char* text, std::size_t count, char* masked) {
  char scratch[kHexTextShown];
  std::memcpy(masked, text, count);
  MaskCardDataInPlace(masked, count, scratch);
  char bytes[kHexTextShown / 2];
  std::size_t pairs = 0;
  while (pairs * 2 + 1 < count && HexValue(text[pairs * 2]) >= 0 &&
         HexValue(text[pairs * 2 + 1]) >= 0) {
    bytes[pairs] =
        static_cast<char>(HexValue(text[pairs * 2]) * 16 + HexValue(text[pairs * 2 + 1]));
    ++pairs;
  }
  char clear[kHexTextShown / 2];
  std::memcpy(clear, bytes, pairs);
  MaskCardDataInPlace(bytes, pairs, scratch);  // in either Korean code: digits are digits
  for (std::size_t i = 0; i < pairs; ++i) {
    if (bytes[i] != clear[i]) masked[2 * i] = masked[2 * i + 1] = kMaskCharacter;
  }
}

// The text's length before its zero byte, reading at most `mostRead` bytes.
std::size_t BoundedLength(const char* text, std::size_t mostRead) {
  std::size_t length = 0;
  while (length < mostRead && text[length] != '\0') ++length;
  return length;
}

}  // namespace

// False when tracing is off or the line could not be started; the readers then skip the value and
// do not touch the caller's memory.
bool ExportCall::StartField(const char* name) {
  if (!on_) return false;
  if (!line_.started()) {
    if (!line_.Start()) return false;
    line_.Plain("call ").Plain(name_).Plain("(");
  }
  line_.Plain(fields_++ == 0 ? "" : ", ").Plain(name).Plain("=");
  return true;
}

ExportCall& ExportCall::Text(const char* name, const char* text, std::size_t mostRead) {
  if (!StartField(name)) return *this;
  if (text == nullptr) {
    line_.Plain("null");
    return *this;
  }
  const std::size_t length = BoundedLength(text, mostRead);
  line_.Quoted(text, length, TextCode::kCp949);
  // A text as long as the bound was read no further: its end, if any, was not looked for.
  if (length == mostRead && mostRead != kToItsEnd) {
    line_.Plain(" (no zero byte within ").Decimal(static_cast<long long>(mostRead));
    line_.Plain(" bytes)");
  }
  return *this;
}

ExportCall& ExportCall::Bytes(const char* name, const void* data, long long count,
                              TextCode code) {
  if (!StartField(name)) return *this;
  if (data == nullptr) {
    line_.Plain("null");
  } else {
    // A negative count becomes 0 here; cast directly, -1 would turn into a huge length.
    line_.Quoted(data, count > 0 ? static_cast<std::size_t>(count) : 0, code);
  }
  return *this;
}

ExportCall& ExportCall::Number(const char* name, long long value) {
  if (StartField(name)) line_.Decimal(value);
  return *this;
}

ExportCall& ExportCall::Pointer(const char* name, const void* pointer) {
  if (StartField(name)) line_.Pointer(pointer);
  return *this;
}

ExportCall& ExportCall::ByteAt(const char* name, const unsigned char* pointer) {
  if (!StartField(name)) return *this;
  if (pointer == nullptr) {
    line_.Plain("null");
  } else {
    line_.Hex(*pointer);
  }
  return *this;
}

ExportCall& ExportCall::CheckByteAt(const char* name, const unsigned char* pointer,
                                    bool ofMaskedData) {
  if (pointer == nullptr || !ofMaskedData) return ByteAt(name, pointer);
  if (StartField(name)) line_.Plain("(not shown, of masked data)");
  return *this;
}

ExportCall& ExportCall::HexText(const char* name, const char* text, long long count) {
  if (!StartField(name)) return *this;
  if (text == nullptr) {
    line_.Plain("null");
    return *this;
  }
  const std::size_t shown = HexTextShown(count);
  char masked[kHexTextShown];
  MaskHexText(text, shown, masked);
  line_.Quoted(masked, shown, TextCode::kCp949);
  if (static_cast<std::size_t>(count > 0 ? count : 0) > shown) {
    line_.Plain(" (and ").Decimal(count - static_cast<long long>(shown)).Plain(" more)");
  }
  return *this;
}

bool ExportCall::Masks(const void* data, long long count) {
  return data != nullptr && count > 0 &&
         TraceLine::MaskingChanges(data, static_cast<std::size_t>(count));
}

bool ExportCall::MasksHexText(const char* text, long long count) {
  if (text == nullptr || count <= 0) return false;
  const std::size_t shown = HexTextShown(count);
  char masked[kHexTextShown];
  MaskHexText(text, shown, masked);
  return std::memcmp(masked, text, shown) != 0;
}

ExportCall& ExportCall::Ipv4(const char* name, std::uint32_t networkOrder) {
  if (StartField(name)) line_.Ipv4(networkOrder);
  return *this;
}

ExportCall& ExportCall::Hidden(const char* name, const void* pointer) {
  // The pointer is only compared with null, and the data behind it is not read.
  if (StartField(name)) line_.Plain(pointer == nullptr ? "null" : "(track data, not shown)");
  return *this;
}

void ExportCall::CloseArguments() {
  if (argumentsClosed_) return;
  // Set before the line is started, so the bracket is added at most once, and a failed start is
  // not tried again here.
  argumentsClosed_ = true;
  if (!line_.started()) {  // no arguments: the line starts here
    if (!line_.Start()) return;
    line_.Plain("call ").Plain(name_).Plain("(");
  }
  line_.Plain(")");
}

void ExportCall::Begin() {
  if (!on_) return;
  CloseArguments();
  line_.Write();
  begun_ = true;
  startMs_ = TracingContext().clock.NowMs();
}

ExportCall& ExportCall::Result(long long result) {
  if (!on_) return *this;
  if (begun_) {
    const std::uint64_t tookMs = TracingContext().clock.NowMs() - startMs_;
    if (!line_.Start()) return *this;
    line_.Plain(name_).Plain(" returned ").Decimal(result);
    line_.Plain(" after ").Decimal(static_cast<long long>(tookMs)).Plain(" ms");
  } else {
    CloseArguments();
    line_.Plain(" returned ").Decimal(result);
  }
  fields_ = 1;  // outputs follow as ", name=value"
  return *this;
}

ExportCall& ExportCall::Outcome(std::string_view words) {
  if (on_) line_.Plain(", ").Plain(words);
  return *this;
}

void ExportCall::Finish() {
  line_.Write();
  WritePendingLines();
}

}  // namespace zepra::trace
