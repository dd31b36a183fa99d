// The reference of the first-load benchmark: a DLL with one export, make_CRC, built by the
// same toolchain with the same runtime linked in as ZEPRA.dll, so that it costs what any
// small DLL costs to load and to call once: kernel32 and the C runtime, nothing else.
#include <windows.h>

#include <cstdint>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The same contract as ZEPRA.dll's make_CRC on hex text of digits 0-9 and A-F: the text
// packed in place, its CRC-16/XMODEM out, high byte first; 0.
extern "C" __declspec(dllexport) int WINAPI
    make_CRC(unsigned char* highOut, unsigned char* lowOut, char* hexText, int length) {
  std::uint16_t crc = 0;
  for (int i = 0; i < length; ++i) {
    const int high = HexValue(hexText[2 * i]);
    const int low = HexValue(hexText[2 * i + 1]);
    if (high < 0 || low < 0) return -1;
    const auto byte = static_cast<unsigned char>(high * 16 + low);
    hexText[i] = static_cast<char>(byte);
    crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  *highOut = static_cast<unsigned char>(crc >> 8);
  *lowOut = static_cast<unsigned char>(crc & 0xFF);
  return 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
