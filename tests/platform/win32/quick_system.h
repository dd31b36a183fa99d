// The system calls of the Windows backend made quick and visible for its tests: Sleep cut
// to at most 1 ms (the 100 ms before a serial write, the 500 ms before a socket read is
// tried again are not what they look at) and MessageBoxA recorded, beneath a Win32Faults,
// so that the backend's own system code still runs and is counted.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/win32_faults.h"

namespace zepra::testing {

class QuickSystem {
 public:
  explicit QuickSystem(Win32Faults& faults) {
    auto& calls = faults.beneath();
    realSleep_ = calls.Sleep;
    calls.Sleep = CutSleep;
    calls.MessageBoxA = RecordBox;
    TakeBoxes();
  }

  // The boxes shown so far, as "caption: text", and forgets them.
  static std::vector<std::string> TakeBoxes() {
    const std::lock_guard<std::mutex> hold(Guard());
    return std::exchange(Boxes(), {});
  }

 private:
  static void WINAPI CutSleep(DWORD milliseconds) {
    realSleep_(std::min<DWORD>(milliseconds, 1));
  }

  static int WINAPI RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
    const std::lock_guard<std::mutex> hold(Guard());
    Boxes().push_back(std::string(caption) + ": " + text);
    return IDOK;
  }

  static std::mutex& Guard() {
    static std::mutex guard;
    return guard;
  }
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }

  static inline void(WINAPI* realSleep_)(DWORD) = nullptr;
};

}  // namespace zepra::testing
