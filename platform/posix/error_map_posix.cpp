// The errno tables of the POSIX backend, one per area of the seam, and their one fallback.
#include "platform/posix/error_map_posix.h"

#include <cerrno>
#include <cstring>
#include <span>

#include "platform/system_error.h"

namespace zepra::platform::posix {
namespace {

struct ErrnoRow {
  int error;
  ErrorCode code;
};

constexpr ErrnoRow kSocketErrors[] = {
    {EINTR, kWsaInterrupted},
    {EAGAIN, kWsaWouldBlock},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, kWsaWouldBlock},
#endif
    {EBADF, kWsaBadDescriptor},
    {EACCES, kWsaAccessDenied},
    {EFAULT, kWsaBadAddress},
    {EINVAL, kWsaInvalidArgument},
    {EMFILE, kWsaTooManySockets},

    {EINPROGRESS, kWsaInProgress},
    {EALREADY, kWsaAlreadyInProgress},
    {ENOTSOCK, kWsaNotSocket},
    {EDESTADDRREQ, kWsaDestinationRequired},
    {EMSGSIZE, kWsaMessageTooLong},
    {EPROTOTYPE, kWsaWrongProtocolType},
    {ENOPROTOOPT, kWsaBadProtocolOption},
    {EPROTONOSUPPORT, kWsaProtocolNotSupported},

    {EOPNOTSUPP, kWsaOperationNotSupported},
    {EAFNOSUPPORT, kWsaFamilyNotSupported},
    {EADDRINUSE, kWsaAddressInUse},
    {EADDRNOTAVAIL, kWsaAddressNotAvailable},
    {ENETDOWN, kWsaNetworkDown},
    {ENETUNREACH, kWsaNetworkUnreachable},
    {ENETRESET, kWsaNetworkReset},
    {ECONNABORTED, kWsaConnectionAborted},

    {ECONNRESET, kWsaConnectionReset},
    {ENOBUFS, kWsaNoBuffers},
    {EISCONN, kWsaAlreadyConnected},
    {ENOTCONN, kWsaNotConnected},
    {EPIPE, kWsaShutDown},  // sending after the end
    {ETIMEDOUT, kWsaTimedOut},
    {ECONNREFUSED, kWsaConnectionRefused},
    {EHOSTDOWN, kWsaHostDown},

    {EHOSTUNREACH, kWsaHostUnreachable},
};

constexpr ErrnoRow kIcmpErrors[] = {
    {EIO, kIpGeneralFailure},
    {EAGAIN, kIpNoResources},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, kIpNoResources},
#endif
    {ENETUNREACH, kIpDestinationNetUnreachable},
    {EHOSTUNREACH, kIpDestinationHostUnreachable},
    {ETIMEDOUT, kIpRequestTimedOut},
    // An ICMP socket refused to this user (ping_group_range) or not there at all.
    {EPERM, kErrorAccessDenied},
    {EACCES, kErrorAccessDenied},

    {EAFNOSUPPORT, kErrorNotSupported},
    {EPROTONOSUPPORT, kErrorNotSupported},
    {EBADF, kErrorInvalidHandle},
    {ENOMEM, kErrorNotEnoughMemory},
    {ENOBUFS, kErrorNotEnoughMemory},
    {EINVAL, kErrorInvalidParameter},
    {EMFILE, kErrorTooManyOpenFiles},
};

constexpr ErrnoRow kFileErrors[] = {
    {ENOENT, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {EPERM, kErrorAccessDenied},
    {EACCES, kErrorAccessDenied},
    {EISDIR, kErrorAccessDenied},  // as Windows refuses a directory
    {ENXIO, kErrorAccessDenied},   // a FIFO with no reader, as Windows refuses a pipe
    {EROFS, kErrorWriteProtect},
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull},

    {EIO, kErrorIoDevice},
    {EBADF, kErrorInvalidHandle},
    {EINVAL, kErrorInvalidParameter},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENOMEM, kErrorNotEnoughMemory},
    {ENOBUFS, kErrorNotEnoughMemory},
};

constexpr ErrnoRow kSerialErrors[] = {
    // A device that is not there, or a name that is no device.
    {ENOENT, kErrorFileNotFound},
    {ENXIO, kErrorFileNotFound},
    {ENODEV, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    // A device held by another opener reads as Windows reports a COM port in use.
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {EBUSY, kErrorAccessDenied},
    {EWOULDBLOCK, kErrorAccessDenied},

    {EBADF, kErrorInvalidHandle},
    {EINVAL, kErrorInvalidParameter},
    {ENOTTY, kErrorInvalidFunction},  // a call the device does not know
    {EIO, kErrorIoDevice},
    {ENOMEM, kErrorNotEnoughMemory},
};

// The calling thread's last translation, kept for the trace until it takes it.
struct Translation {
  ErrorCode code = kErrorSuccess;
  int error = 0;
};
thread_local Translation lastTranslation;

ErrorCode Lookup(std::span<const ErrnoRow> table, int error) {
  ErrorCode code = kApplicationCodeBit | static_cast<ErrorCode>(error);
  for (const ErrnoRow& row : table) {
    if (row.error == error) {
      code = row.code;
      break;
    }
  }
  lastTranslation = {code, error};
  return code;
}

}  // namespace

ErrorCode SocketErrorFromErrno(int error) { return Lookup(kSocketErrors, error); }

ErrorCode IcmpErrorFromErrno(int error) { return Lookup(kIcmpErrors, error); }

ErrorCode FileErrorFromErrno(int error) { return Lookup(kFileErrors, error); }

ErrorCode SerialErrorFromErrno(int error) { return Lookup(kSerialErrors, error); }

}  // namespace zepra::platform::posix

namespace zepra::platform {

SystemError TakeSystemErrorBehind(ErrorCode code) {
  const posix::Translation last = posix::lastTranslation;
  posix::lastTranslation = {};
  if (last.error == 0 || last.code != code) return {};
  return {last.error, strerrorname_np(last.error)};
}

}  // namespace zepra::platform
