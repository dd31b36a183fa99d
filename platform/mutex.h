// A lock for the library's process-wide state, usable in static objects: it needs no
// set-up at load and no clean-up at unload, so DllMain stays free of work.
//
// Windows: a slim reader/writer lock (SRWLOCK, one pointer, all zero when free), so the
// DLL needs no threading runtime of the compiler. POSIX: std::mutex.
#pragma once

#if !defined(_WIN32)
#include <mutex>
#endif

namespace zepra::platform {

class Mutex {
 public:
  constexpr Mutex() noexcept = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Blocks until the calling thread holds the lock. Not recursive: a thread that holds it
  // must not take it again.
  void Lock() noexcept;
  void Unlock() noexcept;

 private:
#if defined(_WIN32)
  void* srwLock_ = nullptr;  // SRWLOCK_INIT
#else
  std::mutex mutex_;
#endif
};

// Holds a Mutex for the object's lifetime.
class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) noexcept : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace zepra::platform
