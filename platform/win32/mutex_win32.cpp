// Windows backend of the library's lock: a slim reader/writer lock, held exclusively.
#include "platform/mutex.h"
#include "platform/win32/win32_calls.h"

namespace zepra::platform {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK is one pointer");

void Mutex::Lock() noexcept {
  win32::InstalledWin32Calls().AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srwLock_));
}

void Mutex::Unlock() noexcept {
  win32::InstalledWin32Calls().ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srwLock_));
}

}  // namespace zepra::platform
