// Seam: serial devices of the terminal link (kernel32 communications; POSIX: termios2).
//
// The calls mirror the Windows communications interface one to one, so the serial code
// above the seam makes the same calls in the same order on every system; each says below
// what it is on each system. Reads and writes are overlapped: Start* either completes at
// once, or fails with LastError() == kErrorIoPending, after which Wait*
// (GetOverlappedResult with wait) ends the operation. Failures leave Windows system codes
// (platform/error_codes.h); the POSIX backend maps errno onto them.
//
// Threads: calls on different devices may run at once. On one device, one read (StartRead,
// WaitRead), one write (StartWrite, WaitWrite) and one WaitForInput may run at once, each on
// a record of its own, beside the configuration, status and escape calls; a second read or
// a second write must wait until the first has ended. Purge and Close must not overlap a
// read or a write on the same device, and Close no other call either.
#pragma once

#include <cstdint>

#include "platform/error_codes.h"

namespace zepra::platform {

using DeviceHandle = std::intptr_t;
inline constexpr DeviceHandle kNoDevice = -1;  // INVALID_HANDLE_VALUE

// The event mask and the purge flags, with their Windows values.
inline constexpr std::uint32_t kEventRxChar = 0x0001;   // EV_RXCHAR
inline constexpr std::uint32_t kPurgeTxAbort = 0x0001;  // PURGE_TXABORT
inline constexpr std::uint32_t kPurgeRxAbort = 0x0002;  // PURGE_RXABORT
inline constexpr std::uint32_t kPurgeTxClear = 0x0004;  // PURGE_TXCLEAR
inline constexpr std::uint32_t kPurgeRxClear = 0x0008;  // PURGE_RXCLEAR

// Parity and stop-bit values of the device control block.
inline constexpr std::uint8_t kNoParity = 0, kOddParity = 1, kEvenParity = 2, kMarkParity = 3,
                              kSpaceParity = 4;
inline constexpr std::uint8_t kOneStopBit = 0, kOneAndHalfStopBits = 1, kTwoStopBits = 2;
inline constexpr std::uint8_t kDtrControlDisable = 0, kDtrControlEnable = 1,
                              kDtrControlHandshake = 2;
inline constexpr std::uint8_t kRtsControlDisable = 0, kRtsControlEnable = 1,
                              kRtsControlHandshake = 2, kRtsControlToggle = 3;

// EscapeCommFunction's functions: the modem lines, XON and XOFF, and the break, by hand.
inline constexpr std::uint32_t kEscapeSetXoff = 1;     // SETXOFF
inline constexpr std::uint32_t kEscapeSetXon = 2;      // SETXON
inline constexpr std::uint32_t kEscapeSetRts = 3;      // SETRTS
inline constexpr std::uint32_t kEscapeClearRts = 4;    // CLRRTS
inline constexpr std::uint32_t kEscapeSetDtr = 5;      // SETDTR
inline constexpr std::uint32_t kEscapeClearDtr = 6;    // CLRDTR
inline constexpr std::uint32_t kEscapeSetBreak = 8;    // SETBREAK
inline constexpr std::uint32_t kEscapeClearBreak = 9;  // CLRBREAK

// ReadIntervalTimeout of MAXDWORD: a read ends as soon as it has any bytes instead of
// waiting for its whole count; with a total time-out it waits that long for the first.
inline constexpr std::uint32_t kReadIntervalReturnWhatCame = 0xFFFFFFFF;  // MAXDWORD

// COMMTIMEOUTS, in milliseconds.
struct SerialTimeouts {
  std::uint32_t readIntervalTimeout = 0;
  std::uint32_t readTotalTimeoutMultiplier = 0;
  std::uint32_t readTotalTimeoutConstant = 0;
  std::uint32_t writeTotalTimeoutMultiplier = 0;
  std::uint32_t writeTotalTimeoutConstant = 0;
};

// The fields of the device control block (DCB), portable. The Windows backend copies them
// to and from a DCB one to one; the POSIX backend maps them onto termios.
struct SerialState {
  // The line.
  std::uint32_t baudRate = 0;           // BaudRate
  std::uint8_t byteSize = 8;            // ByteSize
  std::uint8_t parity = kNoParity;      // Parity
  std::uint8_t stopBits = kOneStopBit;  // StopBits
  bool binary = false;                  // fBinary
  bool parityCheck = false;             // fParity
  // The hardware handshakes.
  bool outxCtsFlow = false;     // fOutxCtsFlow
  bool outxDsrFlow = false;     // fOutxDsrFlow
  std::uint8_t dtrControl = 0;  // fDtrControl
  bool dsrSensitivity = false;  // fDsrSensitivity
  std::uint8_t rtsControl = 0;  // fRtsControl
  // XON/XOFF flow control.
  bool outX = false;              // fOutX
  bool inX = false;               // fInX
  bool txContinueOnXoff = false;  // fTXContinueOnXoff
  std::uint16_t xonLimit = 0;     // XonLim
  std::uint16_t xoffLimit = 0;    // XoffLim
  char xonChar = 0;               // XonChar
  char xoffChar = 0;              // XoffChar
  // Errors and events.
  bool abortOnError = false;      // fAbortOnError
  bool errorCharEnabled = false;  // fErrorChar
  char errorChar = 0;             // ErrorChar
  bool discardNull = false;       // fNull
  char eofChar = 0;               // EofChar
  char evtChar = 0;               // EvtChar
};

class SerialApi {
 public:
  virtual ~SerialApi() = default;

  // Opens the device for overlapped read and write, unshared; kNoDevice when it cannot be
  // opened. Every other call fails with ERROR_INVALID_HANDLE on kNoDevice or on a handle
  // that is not open. The name is the Windows device name ("\\.\COM3").
  // Windows: CreateFileA, and an event of its own for each of the device's records.
  // POSIX: the device that ZEPRA_COM<n> names, else /dev/ttyS<n-1>, opened non-blocking
  // and held exclusively (TIOCEXCL, and an flock that keeps out root's opens too); a name
  // that is no COM port, or a file that is no terminal, is ERROR_FILE_NOT_FOUND, and a
  // device that another open holds ERROR_ACCESS_DENIED, as Windows reports a port in use.
  virtual DeviceHandle Open(const char* deviceName) = 0;
  // The events a wait for input waits for. Windows: SetCommMask, which also ends a wait
  // for input in progress on the device. POSIX: kept only: the one event the library
  // waits for is a byte received, and WaitForInput polls for that whatever the mask.
  virtual bool SetEventMask(DeviceHandle device, std::uint32_t mask) = 0;
  // The driver's queue sizes. Windows: SetupComm. POSIX: does nothing but check the
  // handle: the kernel's tty buffers have a size of their own that cannot be set.
  virtual bool SetQueueSizes(DeviceHandle device, std::uint32_t input,
                             std::uint32_t output) = 0;
  // Ends pending operations (the abort flags) and empties the queues (the clear flags).
  // Windows: PurgeComm. POSIX: an abort drops the pending read's or write's record; the
  // queues are flushed with TCFLSH.
  virtual bool Purge(DeviceHandle device, std::uint32_t flags) = 0;
  // The read and write time-outs. Windows: SetCommTimeouts. POSIX: kept by the backend,
  // whose WaitRead and WaitWrite end within them as Windows ends its operations.
  virtual bool SetTimeouts(DeviceHandle device, const SerialTimeouts& timeouts) = 0;
  // The device control block now. Windows: GetCommState. POSIX: the block as last set,
  // with what termios2 and the modem lines hold now laid over it (1.5 stop bits read back
  // as 2: termios has one setting for both).
  virtual bool GetState(DeviceHandle device, SerialState& state) = 0;
  // Applies a control block: the platform's success value (non-zero), or 0 when refused.
  // Windows: SetCommState, its result as it is. POSIX: termios2 and the DTR and RTS lines,
  // 1 on success; 0 with ERROR_INVALID_PARAMETER for what Linux cannot do (see
  // posix/serial_termios_posix.h).
  virtual int SetState(DeviceHandle device, const SerialState& state) = 0;
  // Clears the device's error state; *inputQueued (may be null) receives the number of
  // bytes waiting in the input queue. False when the query failed (a device pulled out
  // fails every query, with the code its driver gives). Windows: ClearCommError.
  // POSIX: FIONREAD alone: the tty driver latches no line errors that would need clearing;
  // an EAGAIN reads as an empty queue, EIO (a line hung up) as ERROR_IO_DEVICE.
  virtual bool ClearError(DeviceHandle device, std::uint32_t* inputQueued) = 0;
  // One of the kEscape* functions. Windows: EscapeCommFunction. POSIX: DTR and RTS with
  // TIOCMBIS and TIOCMBIC (on a device without modem lines, a pseudo-terminal, that is
  // done at once: there is no line to hold), XON and XOFF with TCXONC, the break with
  // TIOCSBRK and TIOCCBRK; another function is ERROR_INVALID_PARAMETER.
  virtual bool EscapeFunction(DeviceHandle device, std::uint32_t function) = 0;
  // Closes the device. Windows: CloseHandle, after cancelling a wait for input still
  // pending. POSIX: lets the next opener in (TIOCNXCL) and closes, which drops the flock.
  virtual bool Close(DeviceHandle device) = 0;

  // ReadFile / WriteFile on the device's own read / write overlapped record. True when the
  // operation completed at once, with the count done; false with LastError() telling
  // ERROR_IO_PENDING (still running) or the failure. A write may complete with fewer bytes
  // than asked: Windows when its time-out ends it, POSIX when the device took only part at
  // once. The caller writes the rest with a further StartWrite. POSIX: one non-blocking
  // read or write; what cannot be done at once is pending.
  virtual bool StartRead(DeviceHandle device, void* buffer, std::uint32_t count,
                         std::uint32_t* bytesRead) = 0;
  virtual bool StartWrite(DeviceHandle device, const void* data, std::uint32_t count,
                          std::uint32_t* bytesWritten) = 0;
  // GetOverlappedResult with wait on the read / write record: true when the operation has
  // ended well; false with LastError() (ERROR_IO_INCOMPLETE means: wait again). The count
  // done so far is stored either way. Both end within the device's total time-out; a
  // write then reports what it got done, possibly less than asked (POSIX: what the device
  // took once it could take bytes again, 0 when it took none in time). A read with a
  // ReadIntervalTimeout of kReadIntervalReturnWhatCame ends once it has any bytes.
  virtual bool WaitRead(DeviceHandle device, std::uint32_t* bytesRead) = 0;
  virtual bool WaitWrite(DeviceHandle device, std::uint32_t* bytesWritten) = 0;

  // Blocks until the device's input queue holds a byte or `milliseconds` have passed,
  // without taking anything from the queue. True when input is waiting; false on time-out
  // (LastError() ERROR_SUCCESS), or at once when the device cannot be waited on
  // (LastError() tells why; for a device that has gone, its status query's code, or on
  // POSIX ERROR_IO_DEVICE for POLLHUP and POLLERR).
  // Windows: WaitCommEvent for EV_RXCHAR (the event mask that OpenConnection sets) on the
  // device's own event record, bounded by the time; a SetEventMask call on the device
  // from another thread ends a wait in progress at once (false), as SetCommMask ends a
  // pending WaitCommEvent. A driver that cannot wait for the event (Wine's, on a
  // pseudo-terminal) is asked for its queue every millisecond instead. POSIX: poll for
  // input, restarted when a signal interrupts it; a wait runs on to its time-out whatever
  // SetEventMask does meanwhile.
  virtual bool WaitForInput(DeviceHandle device, std::uint32_t milliseconds) = 0;

  // The calling thread's code of its last failed serial call (GetLastError).
  virtual ErrorCode LastError() = 0;
};

}  // namespace zepra::platform
