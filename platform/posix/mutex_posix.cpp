// POSIX backend of the library's lock: std::mutex.
#include "platform/mutex.h"

namespace zepra::platform {

// std::mutex::lock throws only when the system refuses a lock it cannot deadlock on;
// there is no way on from there, so noexcept ends the process, as abort would.
void Mutex::Lock() noexcept { mutex_.lock(); }

void Mutex::Unlock() noexcept { mutex_.unlock(); }

}  // namespace zepra::platform
