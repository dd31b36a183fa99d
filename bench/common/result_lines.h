// The lines the benchmark drivers print for scripts/bench, one result per line, tab
// separated: "measure <key> <value> <unit> <label>" and "ratio <name> <value>".
#pragma once

#include <cstdio>

namespace zepra::bench {

inline void PrintMeasure(const char* key, double value, const char* unit, const char* label) {
  std::printf("measure\t%s\t%.6g\t%s\t%s\n", key, value, unit, label);
  std::fflush(stdout);
}

inline void PrintRatio(const char* name, double value) {
  std::printf("ratio\t%s\t%.4g\n", name, value);
  std::fflush(stdout);
}

// A driver that cannot measure says why and exits non-zero; it never prints a made-up value.
inline void PrintProblem(const char* what, const char* problem) {
  std::fprintf(stderr, "benchmark %s: %s\n", what, problem);
}

}  // namespace zepra::bench
