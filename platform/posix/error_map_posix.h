// errno values mapped onto the Windows codes the code above the seam acts on.
#pragma once

#include "platform/error_codes.h"

namespace zepra::platform::posix {

// The Windows Sockets code (WSAGetLastError) for an errno of a socket call; an errno
// without a counterpart comes back unchanged.
ErrorCode SocketErrorFromErrno(int error);

// The system code (GetLastError) for an errno of any other call; raw fallback as above.
ErrorCode SystemErrorFromErrno(int error);

}  // namespace zepra::platform::posix
