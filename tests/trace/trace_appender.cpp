// An application of the shared library with the trace on through ZEPRA_TRACE: Check_CRC
// `count` times over 2000 bytes 0xFF, each shown as "\xFF", so that each line is longer
// than 8 KB, twice the size a pipe writes whole.
#include <cstdlib>
#include <vector>

#include "zepra.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100;
  const std::vector<unsigned char> data(2000, 0xFF);
  const unsigned char high = 0, low = 0;
  int mismatches = 0;
  for (int i = 0; i < count; ++i) {
    mismatches += Check_CRC(&high, &low, data.data(), static_cast<int>(data.size())) == -1;
  }
  return mismatches == count ? 0 : 1;
}
