// The system area for tests of the real serial backend: the real clock, with the message
// boxes and debug texts recorded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace zepra::testing {

// Pauses are cut to 1 ms: the 100 ms before a write is not what these tests look at.
class RecordingSystem final : public platform::SystemApi {
 public:
  void Sleep(std::uint32_t milliseconds) override {
    real_.Sleep(std::min<std::uint32_t>(milliseconds, 1));
  }
  std::uint64_t NowMs() override { return real_.NowMs(); }
  int ShowMessageBox(platform::WindowHandle, const char* text, const char* caption,
                     std::uint32_t) override {
    boxes.push_back(std::string(caption) + ": " + text);
    return 1;
  }
  void DebugText(const char* text) override { debugTexts.emplace_back(text); }

  std::vector<std::string> TakeBoxes() { return std::exchange(boxes, {}); }

  std::vector<std::string> boxes;
  std::vector<std::string> debugTexts;

 private:
  platform::SystemApi& real_ = *platform::DefaultPlatform().system;
};

}  // namespace zepra::testing
