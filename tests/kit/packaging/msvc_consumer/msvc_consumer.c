/* A program built as Visual Studio builds one: compiled in MSVC mode, no C runtime (its own
 * entry point), linked by lld-link (/safeseh on x86) against the shipped ZEPRA.lib and a
 * kernel32 import library. It takes the address of every export, so the link resolves every
 * decorated name of the import library, then calls a few exports through it, checks their
 * results and that the stack pointer is the same after each call as before (a convention
 * that differs between header and DLL would leave it moved). Exit status: the failures. */
#include <zepra.h>

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data,
                                              unsigned long length, unsigned long* written,
                                              void* overlapped);

/* The compiler fills local arrays through memset and memcpy; without a C runtime the
 * program brings its own (volatile, so they are not turned into calls to themselves). */
void* memset(void* target, int value, __SIZE_TYPE__ count) {
  volatile unsigned char* bytes = target;
  while (count-- > 0) *bytes++ = (unsigned char)value;
  return target;
}
void* memcpy(void* target, const void* source, __SIZE_TYPE__ count) {
  volatile unsigned char* to = target;
  const unsigned char* from = source;
  while (count-- > 0) *to++ = *from++;
  return target;
}

/* Every export, from the generated list: an address taken is a symbol the linker resolves
 * (an array the program exports itself, so the compiler keeps every entry). */
void* const every_export[] = {
#define ZEPRA_EXPORT(name) (void*)&name,
#include "msvc_consumer_exports.inc"
#undef ZEPRA_EXPORT
};

static unsigned failures;

static void say(const char* text) {
  unsigned long length = 0, written = 0;
  while (text[length] != 0) ++length;
  WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

static void expect(int good, const char* what) {
  say(good ? "ok   " : "FAIL ");
  say(what);
  say("\n");
  if (!good) ++failures;
}

#if defined(_M_IX86)
#define READ_STACK(into) __asm__ volatile("movl %%esp, %0" : "=r"(into))
#else
#define READ_STACK(into) __asm__ volatile("movq %%rsp, %0" : "=r"(into))
#endif

/* Runs `call` between two readings of the stack pointer. */
#define BALANCED(call, result)                                         \
  do {                                                                 \
    void *before, *after;                                              \
    READ_STACK(before);                                                \
    result = (call);                                                   \
    READ_STACK(after);                                                 \
    expect(before == after, #call " leaves the stack as it found it"); \
  } while (0)

void __stdcall start(void) {
  char hexText[] = "313233343536373839"; /* "123456789" */
  unsigned char high = 0, low = 0;
  char lrc[2] = {0, 0};
  const char message[] =
      "\x02"
      "123"
      "\x03";
  char johab[128] = {0};
  char track[41] = "1234567890123456=251210112345678901234";
  char scrambled[40] = {0};
  int result = 0;

  expect(sizeof every_export / sizeof every_export[0] == 17 && every_export[16] != 0,
         "all 17 exports resolved by the import library");
  BALANCED(make_CRC(&high, &low, hexText, 9), result);
  expect(result == 0 && high == 0x31 && low == 0xC3, "make_CRC of 123456789 is 31C3");
  BALANCED(Check_CRC(&high, &low, (const unsigned char*)hexText, 9), result);
  expect(result == 0, "Check_CRC accepts the packed digits");
  BALANCED(Check_LRC(message, 4, lrc), result);
  expect(result == 1 && lrc[0] == 0x33, "Check_LRC of 02 31 32 33 03 is 33");
  BALANCED(Hcdcv(0, "\xB0\xA1", johab, 2), result);
  expect(johab[0] == '8' && johab[1] == '8' && johab[2] == '6' && johab[3] == '1',
         "Hcdcv gives the Johab of the first Hangul syllable as 8861");
  BALANCED(cryptCard(7, 0, track, scrambled), result);
  expect(result == -1, "cryptCard refuses mode 7 with -1");
  BALANCED(CloseConnection(0, 3), result);
  expect(result == 1, "CloseConnection of a port never opened returns 1");
  ExitProcess(failures);
}
