// The names of the platform codes: the system, the ICMP interface and Windows Sockets.
#include "trace/error_names.h"

#include <array>

#include "platform/error_codes.h"

namespace zepra::trace {
namespace {

// Turns a numeric platform code into its Windows name by walking one constant table from the front
// and returning the first entry whose code matches. The table mixes system, Windows Sockets and
// ICMP codes, and the lookup is not told which of them a code came from. Nothing is changed at run
// time, so threads can look up names at once without a lock, and the returned views point at
// string literals that last as long as the program.
struct NamedCode {
  platform::ErrorCode code;
  std::string_view name;
};

// The size must follow the number of entries: one too many does not compile, while one too few
// leaves a last entry with an empty name. In Windows some numbers have two meanings, such as
// 11001, which is both IP_BUF_TOO_SMALL and WSAHOST_NOT_FOUND; if both were listed, the one
// standing first would be shown.
constexpr std::array<NamedCode, 55> kNames = {{
    {platform::kErrorSuccess, "ERROR_SUCCESS"},
    {platform::kErrorInvalidFunction, "ERROR_INVALID_FUNCTION"},
    {platform::kErrorFileNotFound, "ERROR_FILE_NOT_FOUND"},
    {platform::kErrorPathNotFound, "ERROR_PATH_NOT_FOUND"},
    {platform::kErrorTooManyOpenFiles, "ERROR_TOO_MANY_OPEN_FILES"},
    {platform::kErrorAccessDenied, "ERROR_ACCESS_DENIED"},
    {platform::kErrorInvalidHandle, "ERROR_INVALID_HANDLE"},
    {platform::kErrorNotEnoughMemory, "ERROR_NOT_ENOUGH_MEMORY"},
    {platform::kErrorWriteProtect, "ERROR_WRITE_PROTECT"},
    {platform::kErrorNotReady, "ERROR_NOT_READY"},
    {platform::kErrorBadCommand, "ERROR_BAD_COMMAND"},
    {platform::kErrorGenFailure, "ERROR_GEN_FAILURE"},
    {platform::kErrorSharingViolation, "ERROR_SHARING_VIOLATION"},
    {platform::kErrorNotSupported, "ERROR_NOT_SUPPORTED"},
    {platform::kErrorInvalidParameter, "ERROR_INVALID_PARAMETER"},
    {platform::kErrorDiskFull, "ERROR_DISK_FULL"},
    {platform::kErrorSemTimeout, "ERROR_SEM_TIMEOUT"},
    {platform::kErrorOperationAborted, "ERROR_OPERATION_ABORTED"},
    {platform::kErrorIoIncomplete, "ERROR_IO_INCOMPLETE"},
    {platform::kErrorIoPending, "ERROR_IO_PENDING"},
    {platform::kErrorIoDevice, "ERROR_IO_DEVICE"},
    {platform::kErrorDeviceNotConnected, "ERROR_DEVICE_NOT_CONNECTED"},
    {platform::kErrorTimeout, "ERROR_TIMEOUT"},
    {platform::kWsaInterrupted, "WSAEINTR"},
    {platform::kWsaBadDescriptor, "WSAEBADF"},
    {platform::kWsaAccessDenied, "WSAEACCES"},
    {platform::kWsaBadAddress, "WSAEFAULT"},
    {platform::kWsaInvalidArgument, "WSAEINVAL"},
    {platform::kWsaTooManySockets, "WSAEMFILE"},
    {platform::kWsaWouldBlock, "WSAEWOULDBLOCK"},
    {platform::kWsaInProgress, "WSAEINPROGRESS"},
    {platform::kWsaNotSocket, "WSAENOTSOCK"},
    {platform::kWsaAddressInUse, "WSAEADDRINUSE"},
    {platform::kWsaAddressNotAvailable, "WSAEADDRNOTAVAIL"},
    {platform::kWsaNetworkDown, "WSAENETDOWN"},
    {platform::kWsaNetworkUnreachable, "WSAENETUNREACH"},
    {platform::kWsaNetworkReset, "WSAENETRESET"},
    {platform::kWsaConnectionAborted, "WSAECONNABORTED"},
    {platform::kWsaConnectionReset, "WSAECONNRESET"},
    {platform::kWsaNoBuffers, "WSAENOBUFS"},
    {platform::kWsaAlreadyConnected, "WSAEISCONN"},
    {platform::kWsaNotConnected, "WSAENOTCONN"},
    {platform::kWsaShutDown, "WSAESHUTDOWN"},
    {platform::kWsaTimedOut, "WSAETIMEDOUT"},
    {platform::kWsaConnectionRefused, "WSAECONNREFUSED"},
    {platform::kWsaHostDown, "WSAEHOSTDOWN"},
    {platform::kWsaHostUnreachable, "WSAEHOSTUNREACH"},
    {platform::kWsaSystemNotReady, "WSASYSNOTREADY"},
    {platform::kWsaVersionNotSupported, "WSAVERNOTSUPPORTED"},
    {platform::kWsaNotInitialised, "WSANOTINITIALISED"},
    {platform::kIpBufferTooSmall, "IP_BUF_TOO_SMALL"},
    {platform::kIpDestinationNetUnreachable, "IP_DEST_NET_UNREACHABLE"},
    {platform::kIpDestinationHostUnreachable, "IP_DEST_HOST_UNREACHABLE"},
    {platform::kIpRequestTimedOut, "IP_REQ_TIMED_OUT"},
    {platform::kIpGeneralFailure, "IP_GENERAL_FAILURE"},
}};

}  // namespace

// Success is listed as well, so a name that is not empty does not by itself mean a failure. For
// example, 10061 gives "WSAECONNREFUSED".
std::string_view ErrorName(std::uint32_t code) {
  for (const NamedCode& named : kNames) {
    // A linear search is enough for 55 entries, and it lets the table stay grouped by origin
    // instead of sorted by number.
    if (named.code == code) return named.name;
  }
  // The empty view has a null data pointer, so a caller should test empty() and not pass data() on
  // as a C string.
  return {};
}

}  // namespace zepra::trace
