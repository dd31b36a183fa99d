// The calling thread's last-error code of one area of the POSIX backend.
#pragma once

#include "platform/error_codes.h"

namespace zepra::platform::posix {

// Windows keeps one code per thread (GetLastError, which WSAGetLastError reads too); here
// each area of the seam (the tag `Area`) keeps its own, so that a call of one area never
// changes what another reports.
template <typename Area>
class LastErrorOf {
 public:
  static ErrorCode Code() { return code_; }
  // Keeps `code` as the area's last error; gives back `failure`, the failed call's result.
  template <typename Result>
  static Result Fail(ErrorCode code, Result failure) {
    code_ = code;
    return failure;
  }
  // A call that leaves no failure behind (an answered echo, a wait that timed out).
  static void Clear() { code_ = kErrorSuccess; }

 private:
  static inline thread_local ErrorCode code_ = kErrorSuccess;
};

}  // namespace zepra::platform::posix
