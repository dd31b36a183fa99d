// Load and unload notifications of ZEPRA.dll: the library does no work at either, except
// that the first load pins the module for the life of the process.
//
// Why pinned: hosts load and free the DLL per transaction, and each load of a C++ DLL built
// with mingw-w64 leaves something behind that no unload returns (the DWARF unwinder's lock
// and the threads runtime's TLS index and handles on i686, the C++ runtime's emergency
// exception pool on both). A pinned module is initialised once per process, so repeated
// LoadLibrary/FreeLibrary only count references. Nothing else changes: every call still
// starts from nothing, and the port table survives a FreeLibrary that forgot
// CloseConnection, so a later CloseConnection still closes the port.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Safe under the loader lock: it only marks this module's loader entry (the lock is
    // this thread's already); nothing is loaded and nothing waits.
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCWSTR>(&DllMain), &self);
  }
  return TRUE;
}
