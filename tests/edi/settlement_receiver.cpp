// An application of the shared library that fetches one settlement file:
// settlement_receiver PORT FILE receives from 127.0.0.1:PORT into FILE and exits 0 when
// EDIRecvDataProcess returned 1 (its result text on standard error otherwise).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zepra.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  char result[600] = {};
  const int done = EDIRecvDataProcess("127.0.0.1", std::atoi(argv[1]), "ZEPRA12345", argv[2],
                                      "E  SETTLE02", result);
  if (done != 1) std::fprintf(stderr, "%s\n", result);
  return done == 1 ? 0 : 1;
}
