// errno mapped onto the Windows codes of platform/error_codes.h: one table per area of the
// seam, each with the code that Windows reports in the same situation there.
//
// One fallback for all four: an errno that an area's table lacks comes back as
// kApplicationCodeBit | errno. No Windows code has that bit, so such a code never names a
// Windows failure that did not happen (a raw EIO would read as ERROR_ACCESS_DENIED), and
// the errno can still be read from it.
#pragma once

#include "platform/error_codes.h"

namespace zepra::platform::posix {

// The Windows Sockets code (WSAGetLastError) of a failed socket call of the host link.
ErrorCode SocketErrorFromErrno(int error);

// The code that IcmpCreateFile, IcmpSendEcho or IcmpCloseHandle leaves (GetLastError) for
// a failed call of the echo: an I/O error is IP_GENERAL_FAILURE, a shortage that persists
// IP_NO_RESOURCES.
ErrorCode IcmpErrorFromErrno(int error);

// The system code (GetLastError) of a failed call on a settlement file.
ErrorCode FileErrorFromErrno(int error);

// The system code (GetLastError) of a failed call on a serial device, as kernel32 reports
// it for a COM port: a missing device is ERROR_FILE_NOT_FOUND, one in use
// ERROR_ACCESS_DENIED.
ErrorCode SerialErrorFromErrno(int error);

}  // namespace zepra::platform::posix
