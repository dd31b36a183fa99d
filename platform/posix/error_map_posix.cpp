// The errno tables of the POSIX backend: one row per errno, looked up, raw code otherwise.
#include "platform/posix/error_map_posix.h"

#include <array>
#include <cerrno>
#include <utility>

namespace zepra::platform::posix {
namespace {

using Row = std::pair<int, ErrorCode>;

// Windows Sockets codes (winerror.h WSAE*).
constexpr std::array kSocketErrors {
  Row{EINTR, kWsaInterrupted}, Row{EAGAIN, kWsaWouldBlock},
#if EWOULDBLOCK != EAGAIN
      Row{EWOULDBLOCK, kWsaWouldBlock},
#endif
      Row{EBADF, 10009}, Row{EACCES, 10013}, Row{EFAULT, 10014}, Row{EINVAL, 10022},
      Row{EMFILE, 10024}, Row{EINPROGRESS, 10036}, Row{EALREADY, 10037}, Row{ENOTSOCK, 10038},
      Row{EDESTADDRREQ, 10039}, Row{EMSGSIZE, 10040}, Row{EPROTOTYPE, 10041},
      Row{ENOPROTOOPT, 10042}, Row{EPROTONOSUPPORT, 10043}, Row{EOPNOTSUPP, 10045},
      Row{EAFNOSUPPORT, 10047}, Row{EADDRINUSE, 10048}, Row{EADDRNOTAVAIL, 10049},
      Row{ENETDOWN, 10050}, Row{ENETUNREACH, 10051}, Row{ENETRESET, 10052},
      Row{ECONNABORTED, 10053}, Row{ECONNRESET, 10054}, Row{ENOBUFS, 10055},
      Row{EISCONN, 10056}, Row{ENOTCONN, 10057},
      Row{EPIPE, 10058},  // WSAESHUTDOWN: sending after the end
      Row{ETIMEDOUT, 10060}, Row{ECONNREFUSED, 10061}, Row{EHOSTDOWN, 10064},
      Row{EHOSTUNREACH, 10065},
};

// System codes (winerror.h ERROR_*) for the ICMP echo and the rest of the platform.
constexpr std::array kSystemErrors{
    Row{EPERM, 5},   // ERROR_ACCESS_DENIED
    Row{EACCES, 5},  // ERROR_ACCESS_DENIED
    Row{EBADF, kErrorInvalidHandle},
    Row{ENOMEM, 8},            // ERROR_NOT_ENOUGH_MEMORY
    Row{ENOBUFS, 8},           // ERROR_NOT_ENOUGH_MEMORY
    Row{EINVAL, 87},           // ERROR_INVALID_PARAMETER
    Row{EMFILE, 4},            // ERROR_TOO_MANY_OPEN_FILES
    Row{ENETUNREACH, 11002},   // IP_DEST_NET_UNREACHABLE
    Row{EHOSTUNREACH, 11003},  // IP_DEST_HOST_UNREACHABLE
    Row{ETIMEDOUT, 11010},     // IP_REQ_TIMED_OUT
    Row{EAFNOSUPPORT, 50},     // ERROR_NOT_SUPPORTED
    Row{EPROTONOSUPPORT, 50},  // ERROR_NOT_SUPPORTED
    // The settlement and trace files.
    Row{ENOENT, 2},     // ERROR_FILE_NOT_FOUND
    Row{ENOTDIR, 3},    // ERROR_PATH_NOT_FOUND
    Row{EISDIR, 5},     // ERROR_ACCESS_DENIED, as Windows refuses a directory
    Row{EROFS, 19},     // ERROR_WRITE_PROTECT
    Row{ENOSPC, 112},   // ERROR_DISK_FULL
    Row{EDQUOT, 112},   // ERROR_DISK_FULL
    Row{EIO, 1117},     // ERROR_IO_DEVICE
};

template <typename Table>
ErrorCode Look(const Table& table, int error) {
  for (const auto& [number, code] : table) {
    if (number == error) return code;
  }
  return static_cast<ErrorCode>(error);
}

}  // namespace

ErrorCode SocketErrorFromErrno(int error) { return Look(kSocketErrors, error); }

ErrorCode SystemErrorFromErrno(int error) { return Look(kSystemErrors, error); }

}  // namespace zepra::platform::posix
