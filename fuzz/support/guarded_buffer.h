// A caller's buffer of exactly its documented size, with guard bytes behind it. Under
// AddressSanitizer the guard is poisoned, so a write past the size stops at the write
// itself with its stack; GuardIntact() checks the guard bytes in any build.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define ZEPRA_FUZZ_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define ZEPRA_FUZZ_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#endif
#endif
#if !defined(ZEPRA_FUZZ_POISON)
#define ZEPRA_FUZZ_POISON(address, size) static_cast<void>(0)
#define ZEPRA_FUZZ_UNPOISON(address, size) static_cast<void>(0)
#endif

namespace zepra::fuzz {

class GuardedBuffer {
 public:
  static constexpr std::size_t kGuardSize = 64;
  static constexpr unsigned char kGuardByte = 0xA5;

  // `size` bytes of `fill`, then the guard.
  GuardedBuffer(std::size_t size, unsigned char fill)
      : size_(size), bytes_(new unsigned char[size + kGuardSize]) {
    std::fill_n(bytes_.get(), size, fill);
    std::fill_n(bytes_.get() + size, kGuardSize, kGuardByte);
    ZEPRA_FUZZ_POISON(bytes_.get() + size_, kGuardSize);
  }
  ~GuardedBuffer() { ZEPRA_FUZZ_UNPOISON(bytes_.get() + size_, kGuardSize); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  unsigned char* data() { return bytes_.get(); }
  char* chars() { return reinterpret_cast<char*>(bytes_.get()); }
  std::size_t size() const { return size_; }
  unsigned char operator[](std::size_t i) const { return bytes_[i]; }
  // The buffer's bytes (not the guard).
  std::string Contents() const { return {reinterpret_cast<const char*>(bytes_.get()), size_}; }
  // Whether bytes [from, size) all still hold `fill`.
  bool UntouchedFrom(std::size_t from, unsigned char fill) const {
    return std::all_of(bytes_.get() + std::min(from, size_), bytes_.get() + size_,
                       [fill](unsigned char b) { return b == fill; });
  }

  bool GuardIntact() {
    ZEPRA_FUZZ_UNPOISON(bytes_.get() + size_, kGuardSize);
    const bool intact = std::all_of(bytes_.get() + size_, bytes_.get() + size_ + kGuardSize,
                                    [](unsigned char b) { return b == kGuardByte; });
    ZEPRA_FUZZ_POISON(bytes_.get() + size_, kGuardSize);
    return intact;
  }

 private:
  std::size_t size_;
  std::unique_ptr<unsigned char[]> bytes_;
};

}  // namespace zepra::fuzz
