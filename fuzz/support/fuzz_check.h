// Property checks of the fuzz targets: a broken property ends the run as a crash does, so
// that libFuzzer keeps the input that broke it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace zepra::fuzz {

[[noreturn]] inline void PropertyBroken(const char* what, const char* detail, const char* file,
                                        int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s %s\n", file, line, what, detail);
  std::fflush(stderr);
  std::abort();
}

// The fakes of tests/support report what a real platform would hang or fail on (a read
// with nothing scripted, a call on a closed socket) as GoogleTest failures; outside a test
// those land in GoogleTest's ad hoc result, which this reads.
inline bool FakesReportedAFailure() { return ::testing::Test::HasFailure(); }

// From the first call on, a failure that a fake reports stops the run where it happens,
// so that the crash's stack shows the library's call that the fake refused.
inline void StopAtFakeFailures() {
  class Stop : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
      if (result.failed()) {
        PropertyBroken("a fake reported:", result.message(),
                       result.file_name() ? result.file_name() : "?", result.line_number());
      }
    }
  };
  static const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Stop);
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace zepra::fuzz

// Stops the run when `condition` does not hold.
#define FUZZ_REQUIRE(condition)       \
  ((condition) ? static_cast<void>(0) \
               : ::zepra::fuzz::PropertyBroken(#condition, "", __FILE__, __LINE__))

// Stops the run when a ::testing::AssertionResult (such as FakeSockets::Balanced()) fails.
#define FUZZ_REQUIRE_RESULT(assertion)                                                     \
  do {                                                                                     \
    const ::testing::AssertionResult fuzzResult = (assertion);                             \
    if (!fuzzResult) {                                                                     \
      ::zepra::fuzz::PropertyBroken(#assertion, fuzzResult.message(), __FILE__, __LINE__); \
    }                                                                                      \
  } while (false)

// Stops the run when a fake has reported a failure since the start.
#define FUZZ_REQUIRE_NO_FAKE_FAILURE()                                                     \
  (::zepra::fuzz::FakesReportedAFailure()                                                  \
       ? ::zepra::fuzz::PropertyBroken("the fake platform reported a failure (above)", "", \
                                       __FILE__, __LINE__)                                 \
       : static_cast<void>(0))
