// Load and unload notifications of ZEPRA.dll: the library does no work at either.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
