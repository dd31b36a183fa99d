/* A first program against an installed ZEPRA: the CRC of the nine digits 1 to 9 through
 * make_CRC, Check_CRC and the LRC of a short message. Exit 0 when all three agree. */
#include <stdio.h>
#include <string.h>
#include <zepra.h>

int main(void) {
  char hexText[] = "313233343536373839"; /* "123456789" as hex text */
  unsigned char high = 0, low = 0;
  const unsigned char message[] = {0x02, 0x31, 0x32, 0x33, 0x03, 0x00};
  char lrc[2] = {0, 0};

  make_CRC(&high, &low, hexText, 9);
  if (high != 0x31 || low != 0xC3) {
    fprintf(stderr, "make_CRC gave %02X %02X, expected 31 C3\n", high, low);
    return 1;
  }
  if (Check_CRC(&high, &low, (const unsigned char*)hexText, 9) != 0) {
    fprintf(stderr, "Check_CRC refused the packed digits\n");
    return 1;
  }
  if (Check_LRC((const char*)message, 4, lrc) != 1 || lrc[0] != '3') {
    fprintf(stderr, "Check_LRC gave %02X, expected 33\n", (unsigned char)lrc[0]);
    return 1;
  }
  printf("zepra consumer: CRC %02X%02X, LRC %c\n", high, low, lrc[0]);
  return 0;
}
