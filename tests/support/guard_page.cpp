// Two pages from the system, the second made unreadable.
#include "tests/support/guard_page.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zepra::testing {

// Maps two adjacent pages and takes all access from the second, so that Place can push bytes up
// against the boundary. Any failure aborts the process, since a test without the barrier would
// prove nothing. The page size read here also bounds Place and sizes the release.
GuardPage::GuardPage() {
#if defined(_WIN32)
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  page_ = system.dwPageSize;
  memory_ = static_cast<char*>(
      ::VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  DWORD before = 0;
  if (memory_ == nullptr || !::VirtualProtect(memory_ + page_, page_, PAGE_NOACCESS, &before)) {
    std::abort();
  }
#else
  page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  void* pages =
      ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED ||
      ::mprotect(static_cast<char*>(pages) + page_, page_, PROT_NONE) != 0)
    std::abort();
  memory_ = static_cast<char*>(pages);
#endif
}

GuardPage::~GuardPage() {
#if defined(_WIN32)
  ::VirtualFree(memory_, 0, MEM_RELEASE);
#else
  ::munmap(memory_, 2 * page_);
#endif
}

const char* GuardPage::Place(std::string_view bytes) {
  if (bytes.size() > page_) std::abort();
  // With a 4096-byte page, 10 bytes start at offset 4086 and end at 4095, the last readable one.
  char* start = memory_ + page_ - bytes.size();
  std::memcpy(start, bytes.data(), bytes.size());
  return start;
}

}  // namespace zepra::testing
