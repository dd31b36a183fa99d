// The text-mode translation of settlement files: CR LF read as LF, LF written as CR LF.
#include "edi/text_translation.h"

namespace zepra::edi {

int TextFromFileBytes(const unsigned char* raw, int length, unsigned char* text) {
  int out = 0;
  for (int i = 0; i < length; ++i) {
    if (raw[i] == '\r' && i + 1 < length && raw[i + 1] == '\n') continue;
    text[out++] = raw[i];
  }
  return out;
}

int FileBytesFromText(const unsigned char* text, int length, unsigned char* raw) {
  int out = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\n') raw[out++] = '\r';
    raw[out++] = text[i];
  }
  return out;
}

}  // namespace zepra::edi
