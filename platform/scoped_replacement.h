// A value replaced for a scope: the installed platform, the POSIX backend's table of calls.
#pragma once

namespace zepra::platform {

// Puts `replacement` in `slot` for the object's lifetime, and what was there back after.
// Not thread-safe: replace before the calls it should affect, on the thread that makes them.
template <typename Value>
class ScopedReplacement {
 public:
  ScopedReplacement(Value& slot, const Value& replacement) : slot_(slot), previous_(slot) {
    slot_ = replacement;
  }
  ~ScopedReplacement() { slot_ = previous_; }
  ScopedReplacement(const ScopedReplacement&) = delete;
  ScopedReplacement& operator=(const ScopedReplacement&) = delete;

 private:
  Value& slot_;
  Value previous_;
};

}  // namespace zepra::platform
