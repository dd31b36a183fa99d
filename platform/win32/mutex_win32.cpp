// Windows backend of the library's lock: a slim reader/writer lock, held exclusively.
#include <windows.h>

#include "platform/mutex.h"

namespace zepra::platform {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK is one pointer");

void Mutex::Lock() noexcept {
  ::AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srwLock_));
}

void Mutex::Unlock() noexcept {
  ::ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srwLock_));
}

}  // namespace zepra::platform
