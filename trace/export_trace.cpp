// Building the lines of an exported call.
#include "trace/export_trace.h"

#include "platform/platform.h"

namespace zepra::trace {
namespace {

// A text argument is read up to its zero byte, as the call itself reads it (a longer one
// than this is no text any call takes, and is counted only this far).
constexpr std::size_t kLongestTextRead = std::size_t{1} << 20;

std::size_t BoundedLength(const char* text) {
  std::size_t length = 0;
  while (length < kLongestTextRead && text[length] != '\0') ++length;
  return length;
}

}  // namespace

bool ExportCall::StartField(const char* name) {
  if (!on_) return false;
  if (!line_.started()) {
    if (!line_.Start()) return false;
    line_.Plain("call ").Plain(name_).Plain("(");
  }
  line_.Plain(fields_++ == 0 ? "" : ", ").Plain(name).Plain("=");
  return true;
}

ExportCall& ExportCall::Text(const char* name, const char* text) {
  if (!StartField(name)) return *this;
  if (text == nullptr) {
    line_.Plain("null");
  } else {
    line_.Quoted(text, BoundedLength(text), TextCode::kCp949);
  }
  return *this;
}

ExportCall& ExportCall::Bytes(const char* name, const void* data, long long count,
                              TextCode code) {
  if (!StartField(name)) return *this;
  if (data == nullptr) {
    line_.Plain("null");
  } else {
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

ExportCall& ExportCall::Ipv4(const char* name, std::uint32_t networkOrder) {
  if (StartField(name)) line_.Ipv4(networkOrder);
  return *this;
}

ExportCall& ExportCall::Hidden(const char* name, const void* pointer) {
  if (StartField(name)) line_.Plain(pointer == nullptr ? "null" : "(track data, not shown)");
  return *this;
}

void ExportCall::CloseArguments() {
  if (argumentsClosed_) return;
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
  startMs_ = platform::System().NowMs();
}

ExportCall& ExportCall::Result(long long result) {
  if (!on_) return *this;
  if (begun_) {
    const std::uint64_t tookMs = platform::System().NowMs() - startMs_;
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

void ExportCall::Finish() { line_.Write(); }

}  // namespace zepra::trace
