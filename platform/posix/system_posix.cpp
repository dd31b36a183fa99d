// POSIX backend: sleep, message boxes as lines on standard error, debug text.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/posix/posix_backend.h"

namespace zepra::platform::posix {
namespace {

// Provides sleeping, a millisecond clock and text output, with message boxes and debug text going
// to standard error. The methods keep no state in the object, so callers share the single
// instance.
class PosixSystemApi final : public SystemApi {
 public:
  void Sleep(std::uint32_t milliseconds) override {
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a nanosecond part of a full second.
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal leaves the unslept time in remaining, so the next round sleeps only that.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
  }

  // The steady clock ignores changes of the system time; only differences between two results mean
  // anything.
  std::uint64_t NowMs() override {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
  }

  int ShowMessageBox(WindowHandle, const char* text, const char* caption,
                     std::uint32_t) override {
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "",
                 text != nullptr ? text : "");
    return 1;  // IDOK: the only button there is
  }

  void DebugText(const char* text) override {
    if (std::getenv("ZEPRA_DEBUG") != nullptr) std::fputs(text, stderr);
  }
};

}  // namespace

SystemApi& PosixSystem() {
  static PosixSystemApi api;
  return api;
}

}  // namespace zepra::platform::posix
