/* zepra.h: the public interface of ZEPRA.dll / libzepra.so, card-payment communication
 * for point-of-sale applications. Plain C, usable from C and C++ on Windows and Linux.
 *
 * Every function blocks the calling thread until its exchange has ended. The caller owns
 * and sizes every buffer; the library never allocates memory for the caller. Results are
 * integers, never exceptions. Texts written into caller buffers carry no terminating zero
 * byte unless a function says so: clear the buffer before the call.
 *
 * A null pointer (VB's vbNullString) never crashes a function: it gets the function's
 * failure result named below ("Null:"), with the failure text where the function has one
 * and a buffer to put it in, before any system call and with nothing else written. */
#ifndef ZEPRA_H
#define ZEPRA_H

/* The version of the library this header belongs to (the project's version; a test of
 * the build compares them). Compare with ZEPRA_VERSION_AT_LEAST(1, 1, 0). */
#define ZEPRA_VERSION_MAJOR 1
#define ZEPRA_VERSION_MINOR 1
#define ZEPRA_VERSION_PATCH 0
#define ZEPRA_VERSION_STRING "1.1.0"
#define ZEPRA_VERSION_AT_LEAST(major, minor, patch)                                 \
  (ZEPRA_VERSION_MAJOR * 10000 + ZEPRA_VERSION_MINOR * 100 + ZEPRA_VERSION_PATCH >= \
   (major)*10000 + (minor)*100 + (patch))

#if defined(_WIN32)
/* stdcall, the convention that VB6 Declare, Delphi stdcall and C# P/Invoke expect. */
#define ZEPRA_CALL __stdcall
#define ZEPRA_API
#else
#define ZEPRA_CALL
#if defined(ZEPRA_BUILDING_LIBRARY)
#define ZEPRA_API __attribute__((visibility("default")))
#else
#define ZEPRA_API
#endif
#endif

/* The application's window handle: the owner of the serial link's message boxes. */
typedef void* ZEPRA_WINDOW;

/* No exception leaves a function of the library (C++ callers may rely on it). */
#ifdef __cplusplus
#define ZEPRA_NOEXCEPT noexcept
#else
#define ZEPRA_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Host transaction link ---------------------------------------------------------- */

/* The four host exchanges (DataProcess, wDataProcess, EDISendDataProcess,
 * EDIRecvDataProcess) share one connection state: called from several threads at once,
 * they are serialized, each waiting for the one before it to end. PingHost shares nothing
 * with them and runs alongside anything. Each wait for the host bounds a whole message,
 * counted from the start of the wait, however slowly the host sends its bytes: 15 s for an
 * approval's reply and 5 s for its EOT, 30 s for each framed or settlement message. */

/* One approval request over TCP. replyBuffer: at least 1025 bytes. The reply must be in
 * within 15 s, in all, and the EOT that closes the exchange within 5 s. Returns 1 when the
 * host replied and closed the exchange with EOT; 0 with a failure reply in replyBuffer.
 * Null: 0; hostAddress the "XX03" failure reply, requestText the "XX04" one (laid out as
 * for an empty request); replyBuffer nothing written. */
ZEPRA_API int ZEPRA_CALL DataProcess(const char* hostAddress, int hostPort,
                                     const char* requestText, char* replyBuffer) ZEPRA_NOEXCEPT;

/* One framed, CRC-16 checked request (ENQ, frame, ACK/NAK, three retries). requestText:
 * 1 to 1022 bytes. replyBuffer: at least 1025 bytes. The ENQ and each reply must be in
 * within 30 s each. Returns 1 with the reply frame, or 0 with a failure text. Null: 0;
 * requestText "Host Send Error", then hostAddress "Open Socket Error"; replyBuffer nothing
 * written. */
ZEPRA_API int ZEPRA_CALL wDataProcess(const char* hostAddress, int hostPort,
                                      const char* requestText,
                                      char* replyBuffer) ZEPRA_NOEXCEPT;

/* One ICMP echo to echoAddress (IPv4, network byte order). Returns the platform's
 * last-error code after the echo. */
ZEPRA_API unsigned int ZEPRA_CALL PingHost(unsigned int echoAddress,
                                           unsigned int timeoutMs) ZEPRA_NOEXCEPT;

/* ---- Check codes --------------------------------------------------------------------- */

/* CRC-16/XMODEM of length bytes: 0 when it equals *high * 256 + *low, -1 when not.
 * Null: -1. */
ZEPRA_API int ZEPRA_CALL Check_CRC(const unsigned char* high, const unsigned char* low,
                                   const unsigned char* data, int length) ZEPRA_NOEXCEPT;

/* Packs 2 * length hex characters of hexText into length bytes over the start of hexText
 * and stores their CRC-16 in *highOut and *lowOut. Always returns 0. Null: 0, nothing
 * written (not even the other outputs). */
ZEPRA_API int ZEPRA_CALL make_CRC(unsigned char* highOut, unsigned char* lowOut, char* hexText,
                                  int length) ZEPRA_NOEXCEPT;

/* XOR of data[1] .. data[length] written to output as one character and a zero byte
 * (output: at least 2 bytes). Returns 1. Null: 0, nothing written. */
ZEPRA_API int ZEPRA_CALL Check_LRC(const char* data, int length, char* output) ZEPRA_NOEXCEPT;

/* ---- Serial terminal link ------------------------------------------------------------ *
 * Any thread may call these. Calls on different ports do not hinder each other; on one
 * port a read (ReadCommBlock, ReadComm, VBReadComm) and a write (WriteCommBlock,
 * VBWriteCommBlock) may run at once, and a second read or write waits for the first.
 * CloseConnection ends a reader waiting on the port and waits for a write in progress. */

/* Opens COM<port> (1 to 10) with the given line settings. Non-zero on success, 0 if not.
 * Null parity or stopBits: 0, nothing opened, no message box. */
ZEPRA_API int ZEPRA_CALL OpenConnection(ZEPRA_WINDOW window, int port, int baudRate,
                                        int byteSize, const char* parity,
                                        const char* stopBits) ZEPRA_NOEXCEPT;

/* Closes a port opened by OpenConnection. Always returns 1. */
ZEPRA_API int ZEPRA_CALL CloseConnection(ZEPRA_WINDOW window, int port) ZEPRA_NOEXCEPT;

/* Reads the bytes already received, up to maximum. Returns the count read (0 when none).
 * A negative maximum reads nothing, as 0 does. Null buffer: 0. */
ZEPRA_API int ZEPRA_CALL ReadCommBlock(ZEPRA_WINDOW window, char* buffer, int maximum,
                                       int port) ZEPRA_NOEXCEPT;

/* Writes length bytes. 1 when written (or the failure was shown), 0 when it failed at once.
 * Null data: 0, nothing written, no pause. */
ZEPRA_API int ZEPRA_CALL WriteCommBlock(ZEPRA_WINDOW window, const char* data, int length,
                                        int port) ZEPRA_NOEXCEPT;

/* Waits for one message up to ETX. Returns its byte count, or -1 after 30 s of waiting
 * with nothing arriving (at once when the device has gone, a reader pulled out). unused is
 * neither read nor written and may be null. */
ZEPRA_API int ZEPRA_CALL ReadComm(ZEPRA_WINDOW window, int port, void* unused) ZEPRA_NOEXCEPT;

/* Waits for one Johab message up to ETX, converts it to code page 949 into target, and
 * acknowledges it with ACK. Returns its byte count, or -1 after 0.3 s of waiting with
 * nothing arriving (at once when the device has gone). Null target: -1, nothing read, no
 * ACK. */
ZEPRA_API int ZEPRA_CALL VBReadComm(ZEPRA_WINDOW window, int port, char* target) ZEPRA_NOEXCEPT;

/* Converts length (0 to 1023) bytes to Johab, appends the LRC and writes them. 1 when
 * written (or the failure was shown), 0 when it failed at once or was refused. Null data:
 * 0, nothing written, no pause. */
ZEPRA_API int ZEPRA_CALL VBWriteCommBlock(ZEPRA_WINDOW window, const char* data, int length,
                                          int port) ZEPRA_NOEXCEPT;

/* ---- Hangul code conversion ---------------------------------------------------------- */

/* Converts length (at most 64) bytes, direction 0 code page 949 to Johab, else Johab to
 * code page 949, and leaves the result as hex text in a 128-byte field at target.
 * Always returns 0. Null: 0, nothing written. */
ZEPRA_API int ZEPRA_CALL Hcdcv(int direction, const char* source, char* target,
                               int length) ZEPRA_NOEXCEPT;

/* ---- Card data protection ------------------------------------------------------------ */

/* Scrambles (mode 1) or unscrambles (mode 2) a 40-character track text under key index
 * 0 to 99 into the 40-byte target (no terminator is added). 0 done; -1 bad mode; -2 bad
 * index (target untouched for both); -3 no "=" among the first 25 characters; -4 a text
 * that cannot be scrambled: an account character among the first 16 that is not "0" to
 * "9" or "A" to "F", or a date character (the 4 after "=") that is not a digit, letter or
 * space; or, unscrambling, a text that scrambling cannot have produced ("=" before position
 * 16, a block or date character that is not a digit or letter, a block that does not
 * unshift to hex digits). After -3 and -4 the 40 target bytes are all zero. -5 source or
 * target is null (checked first; nothing read or written).
 * Calls do not share state and may overlap. */
ZEPRA_API int ZEPRA_CALL cryptCard(int mode, int index, const char* source,
                                   char* target) ZEPRA_NOEXCEPT;

/* ---- Settlement file transfer -------------------------------------------------------- */

/* Sends a settlement file of 152-byte lines to the host. Returns 1 on success, 0 on
 * failure; resultText (at least 33 bytes, and 17 more than the path) gets the result text.
 * Null: 0, checked in this order: resultText (nothing written), hostAddress "Open Socket
 * Error", filePath "File Open Error()", headerPrefix or transferSpec "Host Send Error". */
ZEPRA_API int ZEPRA_CALL EDISendDataProcess(const char* hostAddress, int hostPort,
                                            const char* headerPrefix, const char* filePath,
                                            const char* transferSpec,
                                            char* resultText) ZEPRA_NOEXCEPT;

/* Fetches a settlement file from the host and appends it to filePath. Returns 1 on success,
 * 0 on failure; resultText, and null arguments, as for EDISendDataProcess. */
ZEPRA_API int ZEPRA_CALL EDIRecvDataProcess(const char* hostAddress, int hostPort,
                                            const char* headerPrefix, const char* filePath,
                                            const char* transferSpec,
                                            char* resultText) ZEPRA_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ZEPRA_H */
