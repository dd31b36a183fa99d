// The system's own error behind a platform code, for the trace. The seam reports Windows
// codes on every system; on POSIX each of them was translated from an errno, which a reader
// on Linux knows better ("ECONNREFUSED" beside 10061). On Windows the code is the system's
// own, and there is nothing beside it.
#pragma once

#include "platform/error_codes.h"

namespace zepra::platform {

struct SystemError {
  int number = 0;              // the errno; 0: none
  const char* name = nullptr;  // "ECONNREFUSED", or null when the system has no name for it
};

// The errno that the calling thread's last translation turned into `code`, when that
// translation gave `code`; none otherwise, and on Windows. Taken: the next call answers
// none until another errno is translated, so a later failure that no errno caused (a fake's,
// a time-out) never shows a stale one.
SystemError TakeSystemErrorBehind(ErrorCode code);

}  // namespace zepra::platform
