// The built library loaded as an application loads it: ZEPRA.dll with LoadLibrary (names
// and ordinals, stdcall pointers), libzepra.so with dlopen. Test executables that use it
// call zepra_link_loaded_library() in CMake, which names the file and builds it first.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zepra::testing {

class LoadedLibrary {
 public:
  LoadedLibrary() {
#if defined(_WIN32)
    module_ = ::LoadLibraryA(ZEPRA_LIBRARY_FILE);
#else
    module_ = ::dlopen(ZEPRA_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
#endif
  }
  ~LoadedLibrary() {
#if defined(_WIN32)
    if (module_ != nullptr) ::FreeLibrary(module_);
#else
    if (module_ != nullptr) ::dlclose(module_);
#endif
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool loaded() const { return module_ != nullptr; }
  static const char* file() { return ZEPRA_LIBRARY_FILE; }

  void* ByName(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(::GetProcAddress(module_, name));
#else
    return ::dlsym(module_, name);
#endif
  }

#if defined(_WIN32)
  void* ByOrdinal(int ordinal) const {
    return reinterpret_cast<void*>(
        ::GetProcAddress(module_, MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
  }
#endif

  // The export `name` as a pointer to a function of type Function (declare it with
  // ZEPRA_CALL, as in zepra.h); null when it is not exported.
  template <typename Function>
  Function* Get(const char* name) const {
    return reinterpret_cast<Function*>(ByName(name));
  }

 private:
#if defined(_WIN32)
  HMODULE module_ = nullptr;
#else
  void* module_ = nullptr;
#endif
};

}  // namespace zepra::testing
