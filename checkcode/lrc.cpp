// LRC of the terminal link.
#include "checkcode/lrc.h"

namespace zepra::checkcode {

unsigned char ComputeLrc(const unsigned char* data, int length) {
  unsigned char check = 0;
  for (int i = 1; i <= length; ++i) check ^= data[i];
  return check;
}

int CheckLrc(const unsigned char* data, int length, char* output) {
  // "%c" of the check byte: the byte itself, whatever its value, then the terminator.
  output[0] = static_cast<char>(ComputeLrc(data, length));
  output[1] = '\0';
  return 1;
}

}  // namespace zepra::checkcode
