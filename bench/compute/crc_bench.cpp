// Check_CRC over 512 bytes against the plain byte-wise table CRC-16/XMODEM of the same bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "bench/common/bytewise_crc.h"
#include "zepra.h"

namespace {

// Both benchmarks use this length for their input and their byte totals, so their throughput
// figures compare like with like.
constexpr std::size_t kLength = 512;

// 512 bytes of every value, in a fixed pseudo-random order.
const std::array<unsigned char, kLength>& Data() {
  // A function-local static is filled on the first call only, so both benchmarks read the same
  // array and no timed loop pays for generating it.
  static const auto data = [] {
    std::array<unsigned char, kLength> bytes{};
    std::uint32_t state = 0x2545F491;
    for (auto& byte : bytes) {
      state = state * 1664525 + 1013904223;
      // The top eight bits are taken because the low bits of a generator modulo 2^32 repeat after
      // very short periods.
      byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
  }();
  return data;
}

void LibraryCheckCrc(benchmark::State& state) {
  const auto& data = Data();
  const std::uint16_t check = zepra::bench::BytewiseCrc16(data.data(), kLength);
  const unsigned char high = static_cast<unsigned char>(check >> 8);
  const unsigned char low = static_cast<unsigned char>(check & 0xFF);
  // Check_CRC has to return 0 for the reference check, passed high byte first, before anything is
  // timed. On a mismatch the benchmark is skipped with an error and reports no speed.
  if (Check_CRC(&high, &low, data.data(), kLength) != 0) {
    state.SkipWithError("Check_CRC disagrees with the byte-wise reference");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(Check_CRC(&high, &low, data.data(), kLength));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLength);
}

void BytewiseCrc(benchmark::State& state) {
  const unsigned char* data = Data().data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(data);  // the bytes may have changed: compute again
    benchmark::DoNotOptimize(zepra::bench::BytewiseCrc16(data, kLength));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLength);
}

}  // namespace

BENCHMARK(LibraryCheckCrc)->Name("crc512/library");
BENCHMARK(BytewiseCrc)->Name("crc512/bytewise");
