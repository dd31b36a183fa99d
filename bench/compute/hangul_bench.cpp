// Hcdcv over 64 bytes of Hangul text against glibc's iconv converting the same bytes, both
// directions (EUC-KR, that is code page 949's KS X 1001 part, and JOHAB).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

#include "tools/common/bytes.h"
#include "zepra.h"

namespace {

constexpr int kLength = 64;
// "승인 완료: 가맹점 정산 내역을 전송합니다. 감사합니다. 또 오세요." in UTF-8: 26 syllables and
// 12 ASCII bytes, 64 bytes in EUC-KR and in Johab. It ends in ASCII, so that no Hangul
// pair stands at the very end of the input.
constexpr const char* kTextUtf8 =
    "\xEC\x8A\xB9\xEC\x9D\xB8 \xEC\x99\x84\xEB\xA3\x8C: \xEA\xB0\x80\xEB\xA7\xB9\xEC\xA0\x90 "
    "\xEC\xA0\x95\xEC\x82\xB0 \xEB\x82\xB4\xEC\x97\xAD\xEC\x9D\x84 \xEC\xA0\x84\xEC\x86\xA1"
    "\xED\x95\xA9\xEB\x8B\x88\xEB\x8B\xA4. \xEA\xB0\x90\xEC\x82\xAC\xED\x95\xA9\xEB\x8B\x88"
    "\xEB\x8B\xA4. \xEB\x98\x90 \xEC\x98\xA4\xEC\x84\xB8\xEC\x9A\x94.";

// `text` converted by iconv, or empty when the converter is missing or fails.
std::string Convert(const char* to, const char* from, const std::string& text) {
  const iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(4 * text.size(), '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outAt = out.data();
  std::size_t outLeft = out.size();
  const bool whole =
      iconv(converter, &in, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1);
  iconv_close(converter);
  if (!whole || inLeft != 0) return {};
  out.resize(out.size() - outLeft);
  return out;
}

const std::string& EucKrText() {
  static const std::string text = Convert("EUC-KR", "UTF-8", kTextUtf8);
  return text;
}

const std::string& JohabText() {
  static const std::string text = Convert("JOHAB", "UTF-8", kTextUtf8);
  return text;
}

// Hcdcv in `direction` from `source`; skipped unless it renders exactly `expected`.
void LibraryHcdcv(benchmark::State& state, int direction, const std::string& source,
                  const std::string& expected) {
  char field[128] = {};
  if (source.size() != kLength || expected.size() != kLength) {
    state.SkipWithError("iconv has no EUC-KR or JOHAB converter here");
    return;
  }
  Hcdcv(direction, source.data(), field, kLength);
  if (std::string(field, sizeof field) != zepra::tools::BytesToHex(expected)) {
    state.SkipWithError("Hcdcv and iconv disagree on the text");
    return;
  }
  for (auto _ : state) {
    Hcdcv(direction, source.data(), field, kLength);
    benchmark::DoNotOptimize(field);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLength);
}

// iconv from `from` to `to` of `source`, the converter opened once, as a caller keeps it.
void Iconv(benchmark::State& state, const char* to, const char* from,
           const std::string& source) {
  const iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1) || source.size() != kLength) {
    state.SkipWithError("iconv has no EUC-KR or JOHAB converter here");
    return;
  }
  char target[2 * kLength];
  for (auto _ : state) {
    char* in = const_cast<char*>(source.data());
    std::size_t inLeft = source.size();
    char* out = target;
    std::size_t outLeft = sizeof target;
    benchmark::DoNotOptimize(iconv(converter, &in, &inLeft, &out, &outLeft));
    benchmark::ClobberMemory();
  }
  iconv_close(converter);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLength);
}

void LibraryToJohab(benchmark::State& state) {
  LibraryHcdcv(state, 0, EucKrText(), JohabText());
}
void LibraryFromJohab(benchmark::State& state) {
  LibraryHcdcv(state, 1, JohabText(), EucKrText());
}
void IconvToJohab(benchmark::State& state) { Iconv(state, "JOHAB", "EUC-KR", EucKrText()); }
void IconvFromJohab(benchmark::State& state) { Iconv(state, "EUC-KR", "JOHAB", JohabText()); }

}  // namespace

BENCHMARK(LibraryToJohab)->Name("hangul_to_johab/library");
BENCHMARK(IconvToJohab)->Name("hangul_to_johab/iconv");
BENCHMARK(LibraryFromJohab)->Name("hangul_from_johab/library");
BENCHMARK(IconvFromJohab)->Name("hangul_from_johab/iconv");
