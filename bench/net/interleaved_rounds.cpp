// Interleaved rounds of the library's calls and the reference's calls.
#include "bench/net/interleaved_rounds.h"

#include <algorithm>
#include <chrono>

namespace zepra::bench {
namespace {

using Clock = std::chrono::steady_clock;

// `calls` calls of one side: the seconds they took, or a negative value when one failed.
double TimeCalls(const BenchSide& side, int calls) {
  double seconds = 0;
  for (int i = 0; i < calls; ++i) {
    // Preparation runs before the clock is read, so its cost stays out of the sum.
    if (side.prepare) side.prepare();
    const auto start = Clock::now();
    const bool whole = side.call();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    // One failed call discards the whole side's time. A steady clock never runs backwards, so -1
    // cannot be mistaken for a real sum.
    if (!whole) return -1;
  }
  return seconds;
}

}  // namespace

double Median(std::vector<double> values) {
  // No values give 0. The vector is a copy, so sorting leaves the caller's round order intact; {9,
  // 1, 4, 2} sorts to {1, 2, 4, 9} and gives (2 + 4) / 2 = 3.
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double RoundsResult::MedianLibraryCallSeconds(int callsPerRound) const {
  return Median(librarySeconds) / callsPerRound;
}

double RoundsResult::MedianFloorCallSeconds(int callsPerRound) const {
  return Median(floorSeconds) / callsPerRound;
}

// Pairs the two vectors by index, which relies on RunInterleaved adding to both in the same round.
// Dividing within a round cancels noise that slowed both sides of it.
double RoundsResult::MedianTimeRatio() const {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < librarySeconds.size(); ++i) {
    ratios.push_back(librarySeconds[i] / floorSeconds[i]);
  }
  return Median(ratios);
}

RoundsResult RunInterleaved(const RoundPlan& plan, const BenchSide& library,
                            const BenchSide& floor) {
  RoundsResult result;
  for (int round = -1; round < plan.rounds; ++round) {  // round -1 warms up
    // In C++ -1 % 2 is -1, so the warm-up starts with the floor, round 0 with the library, round 1
    // with the floor, and so on.
    const bool libraryFirst = round % 2 == 0;
    const BenchSide& first = libraryFirst ? library : floor;
    const BenchSide& second = libraryFirst ? floor : library;
    const double firstSeconds = TimeCalls(first, plan.callsPerRound);
    const double secondSeconds = firstSeconds < 0 ? -1 : TimeCalls(second, plan.callsPerRound);
    if (firstSeconds < 0 || secondSeconds < 0) {
      // If the first side failed, the library is at fault when it went first; if the second
      // failed, when it went second. With the floor first and the second side failing, false ==
      // false correctly names the library.
      const bool libraryFailed = (firstSeconds < 0) == libraryFirst;
      result.problem = libraryFailed ? "a library call failed" : "a reference call failed";
      return result;
    }
    if (round < 0) continue;
    // Undoes the alternation, so each vector holds one side's times whatever the running order
    // was.
    result.librarySeconds.push_back(libraryFirst ? firstSeconds : secondSeconds);
    result.floorSeconds.push_back(libraryFirst ? secondSeconds : firstSeconds);
  }
  result.ok = true;
  return result;
}

}  // namespace zepra::bench
