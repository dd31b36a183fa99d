// Korean code conversion through iconv (CP949 and JOHAB).
#include <iconv.h>

#include <cerrno>

#include "tools/common/bytes.h"
#include "tools/common/korean_text.h"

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

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The converter from `code` to UTF-8 of the calling thread: opening one costs more than
// most texts take to convert (a transcript converts a few per message), so each thread
// opens each once and closes them when it ends.
iconv_t ToUtf8ConverterFor(KoreanCode code) {
  struct Converters {
    iconv_t cp949 = iconv_open("UTF-8", IconvNameOf(KoreanCode::kCp949));
    iconv_t johab = iconv_open("UTF-8", IconvNameOf(KoreanCode::kJohab));
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters() {
      for (iconv_t converter : {cp949, johab}) {
        if (converter != kNoConverter) iconv_close(converter);
      }
    }
  };
  thread_local Converters converters;
  return code == KoreanCode::kJohab ? converters.johab : converters.cp949;
}

}  // namespace

std::string KoreanToUtf8(std::string_view bytes, KoreanCode code) {
  iconv_t converter = ToUtf8ConverterFor(code);
  if (converter == kNoConverter) return "\\x" + BytesToHex(bytes, "\\x");
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // from the initial state
  std::string out;
  RunIconv(converter, bytes, out, [&](std::size_t offset) {
    out += "\\x" + BytesToHex(bytes.substr(offset, 1));
    return true;
  });
  return out;
}

std::optional<std::string> DecodeKorean(std::string_view bytes, KoreanCode code) {
  return ConvertWhole(bytes, "UTF-8", IconvNameOf(code));
}

std::optional<std::string> Utf8ToKorean(std::string_view text, KoreanCode code) {
  return ConvertWhole(text, IconvNameOf(code), "UTF-8");
}

}  // namespace zepra::tools
