// Korean code conversion through iconv (CP949 and JOHAB).
#include "tools/common/korean_text.h"

#include "tools/common/bytes.h"

#include <iconv.h>

#include <cerrno>

namespace zepra::tools {
namespace {

const char* IconvNameOf(KoreanCode code) {
  return code == KoreanCode::kJohab ? "JOHAB" : "CP949";
}

// Runs iconv over `input`; on an invalid or incomplete sequence calls `onBad` with the
// offset of the offending byte and goes on after it (when onBad returns true).
template <typename OnBad>
bool RunIconv(iconv_t converter, std::string_view input, std::string& out, OnBad onBad) {
  std::size_t offset = 0;
  while (offset < input.size()) {
    char chunk[256];
    char* in = const_cast<char*>(input.data() + offset);
    std::size_t inLeft = input.size() - offset;
    char* outPtr = chunk;
    std::size_t outLeft = sizeof chunk;
    const std::size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    out.append(chunk, static_cast<std::size_t>(outPtr - chunk));
    offset = static_cast<std::size_t>(in - input.data());
    if (result != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (!onBad(offset)) return false;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    offset += 1;
  }
  return true;
}

// All of `input` from `from` to `to`; nullopt when a byte does not convert.
std::optional<std::string> ConvertWhole(std::string_view input, const char* to,
                                        const char* from) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  const bool whole = RunIconv(converter, input, out, [](std::size_t) { return false; });
  iconv_close(converter);
  if (!whole) return std::nullopt;
  return out;
}

}  // namespace

std::string KoreanToUtf8(std::string_view bytes, KoreanCode code) {
  iconv_t converter = iconv_open("UTF-8", IconvNameOf(code));
  if (converter == reinterpret_cast<iconv_t>(-1)) return "\\x" + BytesToHex(bytes, "\\x");
  std::string out;
  RunIconv(converter, bytes, out, [&](std::size_t offset) {
    out += "\\x" + BytesToHex(bytes.substr(offset, 1));
    return true;
  });
  iconv_close(converter);
  return out;
}

std::optional<std::string> DecodeKorean(std::string_view bytes, KoreanCode code) {
  return ConvertWhole(bytes, "UTF-8", IconvNameOf(code));
}

std::optional<std::string> Utf8ToKorean(std::string_view text, KoreanCode code) {
  return ConvertWhole(text, IconvNameOf(code), "UTF-8");
}

}  // namespace zepra::tools
