// A zero-filled buffer of more than a gigabyte, for lengths near the top of an int. The
// pages are the system's until written, so only what a test writes costs memory.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace zepra::testing {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Why such buffers cannot be had here, or null when they can: a 32-bit process has no
// room for them, and ThreadSanitizer shadows every byte read several times over.
inline const char* WhyNoHugeBuffers() {
  if (sizeof(void*) < 8) return "a 32-bit process cannot hold buffers of 2 GiB";
  if (kThreadSanitizer) return "ThreadSanitizer would shadow gigabytes for no thread";
  return nullptr;
}

// As WhyNoHugeBuffers, and also where a gigabyte of work is too slow: the sanitizer build
// is unoptimized, and takes a minute where the native build takes seconds.
inline const char* WhyNoGigabyteOfWork() {
  if (const char* why = WhyNoHugeBuffers()) return why;
  if (kAddressSanitizer) return "unoptimized under AddressSanitizer: the native run has it";
  return nullptr;
}

struct FreeDeleter {
  void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using HugeBuffer = std::unique_ptr<unsigned char[], FreeDeleter>;

inline HugeBuffer ZeroedBuffer(std::size_t size) {
  return HugeBuffer(static_cast<unsigned char*>(std::calloc(size, 1)));
}

}  // namespace zepra::testing
