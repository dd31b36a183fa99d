// Caller memory that ends at an unreadable page: bytes placed so that their last one is
// the last readable byte, and the page after it mapped with no access at all (mmap with
// PROT_NONE; VirtualAlloc with PAGE_NOACCESS). A read of one byte more stops the process,
// so a test sees a read past what the caller gave, whatever the build's sanitizers.
#pragma once

#include <cstddef>
#include <string_view>

namespace zepra::testing {

class GuardPage {
 public:
  GuardPage();
  ~GuardPage();
  GuardPage(const GuardPage&) = delete;
  GuardPage& operator=(const GuardPage&) = delete;

  // Copies `bytes` to end right before the unreadable page; a pointer to the first. Each
  // call replaces the bytes of the last (at most one page).
  const char* Place(std::string_view bytes);

 private:
  char* memory_ = nullptr;  // one readable page, then the unreadable one
  std::size_t page_ = 0;
};

}  // namespace zepra::testing
