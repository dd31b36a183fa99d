// Interleaved rounds: the library's calls and the reference's calls take turns, round by
// round and in alternating order, so that machine noise (other load, frequency changes,
// a busy disk) hits both alike. Each round gives one ratio; the median of the rounds' ratios
// is the result, which a few disturbed rounds cannot move.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zepra::bench {

struct BenchSide {
  std::function<void()> prepare;  // before each call, not timed (may be empty)
  std::function<bool()> call;     // one whole exchange; false when it went wrong
};

struct RoundPlan {
  int rounds = 0;
  int callsPerRound = 0;  // of each side
  // The calls of both sides together, the warm-up round's included.
  long AllCalls() const { return 2L * (rounds + 1) * callsPerRound; }
};

struct RoundsResult {
  bool ok = false;
  std::string problem;
  std::vector<double> librarySeconds;  // per round, for callsPerRound calls
  std::vector<double> floorSeconds;
  double MedianLibraryCallSeconds(int callsPerRound) const;
  double MedianFloorCallSeconds(int callsPerRound) const;
  // The median over the rounds of (library time / floor time).
  double MedianTimeRatio() const;
};

// One untimed warm-up round, then the planned rounds.
RoundsResult RunInterleaved(const RoundPlan& plan, const BenchSide& library,
                            const BenchSide& floor);

double Median(std::vector<double> values);

}  // namespace zepra::bench
