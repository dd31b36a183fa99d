// cryptCard scrambling one track against OpenSSL's DES doing the DES part of that work: a
// key schedule and one block, as the scrambler sets its key on every call.
// OpenSSL 3 marks its DES interface deprecated; it is the reference here, so its
// deprecation warnings are silenced for this file alone.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <benchmark/benchmark.h>
#include <openssl/des.h>

#include <cstring>

#include "zepra.h"

namespace {

// A 40-character track text: a 16-digit account part, "=", the date group, the rest.
constexpr const char* kTrack = "9410123456789012=25121010000000000000000";

void LibraryScramble(benchmark::State& state) {
  char source[40];
  std::memcpy(source, kTrack, sizeof source);
  char target[40];
  if (cryptCard(1, 7, source, target) != 0) {
    state.SkipWithError("cryptCard refused the track");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(cryptCard(1, 7, source, target));
    benchmark::ClobberMemory();
  }
}

void OpenSslDes(benchmark::State& state) {
  DES_cblock key = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  DES_cblock block = {0x94, 0x10, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12};
  DES_cblock out;
  DES_key_schedule schedule;
  for (auto _ : state) {
    DES_set_key_unchecked(&key, &schedule);
    DES_ecb_encrypt(&block, &out, &schedule, DES_ENCRYPT);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(LibraryScramble)->Name("track_scramble/cryptCard");
BENCHMARK(OpenSslDes)->Name("track_scramble/openssl_des");
