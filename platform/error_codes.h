// The platform codes of the library, each named once with its Windows name and value: the
// system codes of GetLastError (ERROR_*), the Windows Sockets codes of WSAGetLastError
// (WSAE*) and the ICMP status codes of IcmpSendEcho (IP_*). They keep their Windows values
// on every system: the POSIX backend maps errno onto them (posix/error_map_posix.h), so the
// code above the seam, the "<CE-%u>" box and PingHost's result read the same everywhere.
#pragma once

#include <cstdint>

namespace zepra::platform {

using ErrorCode = std::uint32_t;

// System codes: files, serial devices, the ICMP handle.
inline constexpr ErrorCode kErrorSuccess = 0;           // ERROR_SUCCESS
inline constexpr ErrorCode kErrorInvalidFunction = 1;   // ERROR_INVALID_FUNCTION
inline constexpr ErrorCode kErrorFileNotFound = 2;      // ERROR_FILE_NOT_FOUND
inline constexpr ErrorCode kErrorPathNotFound = 3;      // ERROR_PATH_NOT_FOUND
inline constexpr ErrorCode kErrorTooManyOpenFiles = 4;  // ERROR_TOO_MANY_OPEN_FILES
inline constexpr ErrorCode kErrorAccessDenied = 5;      // ERROR_ACCESS_DENIED
inline constexpr ErrorCode kErrorInvalidHandle = 6;     // ERROR_INVALID_HANDLE
inline constexpr ErrorCode kErrorNotEnoughMemory = 8;   // ERROR_NOT_ENOUGH_MEMORY

inline constexpr ErrorCode kErrorWriteProtect = 19;          // ERROR_WRITE_PROTECT
inline constexpr ErrorCode kErrorNotReady = 21;              // ERROR_NOT_READY
inline constexpr ErrorCode kErrorBadCommand = 22;            // ERROR_BAD_COMMAND
inline constexpr ErrorCode kErrorGenFailure = 31;            // ERROR_GEN_FAILURE
inline constexpr ErrorCode kErrorSharingViolation = 32;      // ERROR_SHARING_VIOLATION
inline constexpr ErrorCode kErrorLockViolation = 33;         // ERROR_LOCK_VIOLATION
inline constexpr ErrorCode kErrorNotSupported = 50;          // ERROR_NOT_SUPPORTED
inline constexpr ErrorCode kErrorInvalidParameter = 87;      // ERROR_INVALID_PARAMETER
inline constexpr ErrorCode kErrorDiskFull = 112;             // ERROR_DISK_FULL
inline constexpr ErrorCode kErrorSemTimeout = 121;           // ERROR_SEM_TIMEOUT
inline constexpr ErrorCode kErrorOperationAborted = 995;     // ERROR_OPERATION_ABORTED
inline constexpr ErrorCode kErrorIoIncomplete = 996;         // ERROR_IO_INCOMPLETE: wait again
inline constexpr ErrorCode kErrorIoPending = 997;            // ERROR_IO_PENDING: still running
inline constexpr ErrorCode kErrorIoDevice = 1117;            // ERROR_IO_DEVICE
inline constexpr ErrorCode kErrorDeviceNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED
inline constexpr ErrorCode kErrorTimeout = 1460;             // ERROR_TIMEOUT

// Windows Sockets codes of the host link. The two the exchanges retry on:
inline constexpr ErrorCode kWsaInterrupted = 10004;  // WSAEINTR
inline constexpr ErrorCode kWsaWouldBlock = 10035;   // WSAEWOULDBLOCK
// The others, reported as they come:
inline constexpr ErrorCode kWsaBadDescriptor = 10009;      // WSAEBADF
inline constexpr ErrorCode kWsaAccessDenied = 10013;       // WSAEACCES
inline constexpr ErrorCode kWsaBadAddress = 10014;         // WSAEFAULT
inline constexpr ErrorCode kWsaInvalidArgument = 10022;    // WSAEINVAL
inline constexpr ErrorCode kWsaTooManySockets = 10024;     // WSAEMFILE
inline constexpr ErrorCode kWsaInProgress = 10036;         // WSAEINPROGRESS
inline constexpr ErrorCode kWsaAlreadyInProgress = 10037;  // WSAEALREADY

inline constexpr ErrorCode kWsaNotSocket = 10038;              // WSAENOTSOCK
inline constexpr ErrorCode kWsaDestinationRequired = 10039;    // WSAEDESTADDRREQ
inline constexpr ErrorCode kWsaMessageTooLong = 10040;         // WSAEMSGSIZE
inline constexpr ErrorCode kWsaWrongProtocolType = 10041;      // WSAEPROTOTYPE
inline constexpr ErrorCode kWsaBadProtocolOption = 10042;      // WSAENOPROTOOPT
inline constexpr ErrorCode kWsaProtocolNotSupported = 10043;   // WSAEPROTONOSUPPORT
inline constexpr ErrorCode kWsaOperationNotSupported = 10045;  // WSAEOPNOTSUPP
inline constexpr ErrorCode kWsaFamilyNotSupported = 10047;     // WSAEAFNOSUPPORT

inline constexpr ErrorCode kWsaAddressInUse = 10048;         // WSAEADDRINUSE
inline constexpr ErrorCode kWsaAddressNotAvailable = 10049;  // WSAEADDRNOTAVAIL
inline constexpr ErrorCode kWsaNetworkDown = 10050;          // WSAENETDOWN
inline constexpr ErrorCode kWsaNetworkUnreachable = 10051;   // WSAENETUNREACH
inline constexpr ErrorCode kWsaNetworkReset = 10052;         // WSAENETRESET
inline constexpr ErrorCode kWsaConnectionAborted = 10053;    // WSAECONNABORTED
inline constexpr ErrorCode kWsaConnectionReset = 10054;      // WSAECONNRESET
inline constexpr ErrorCode kWsaNoBuffers = 10055;            // WSAENOBUFS

inline constexpr ErrorCode kWsaAlreadyConnected = 10056;   // WSAEISCONN
inline constexpr ErrorCode kWsaNotConnected = 10057;       // WSAENOTCONN
inline constexpr ErrorCode kWsaShutDown = 10058;           // WSAESHUTDOWN
inline constexpr ErrorCode kWsaTimedOut = 10060;           // WSAETIMEDOUT
inline constexpr ErrorCode kWsaConnectionRefused = 10061;  // WSAECONNREFUSED
inline constexpr ErrorCode kWsaHostDown = 10064;           // WSAEHOSTDOWN
inline constexpr ErrorCode kWsaHostUnreachable = 10065;    // WSAEHOSTUNREACH
// WSAStartup's own.
inline constexpr ErrorCode kWsaSystemNotReady = 10091;       // WSASYSNOTREADY
inline constexpr ErrorCode kWsaVersionNotSupported = 10092;  // WSAVERNOTSUPPORTED
inline constexpr ErrorCode kWsaNotInitialised = 10093;       // WSANOTINITIALISED

// ICMP status codes of the echo.
inline constexpr ErrorCode kIpBufferTooSmall = 11001;              // IP_BUF_TOO_SMALL
inline constexpr ErrorCode kIpDestinationNetUnreachable = 11002;   // IP_DEST_NET_UNREACHABLE
inline constexpr ErrorCode kIpDestinationHostUnreachable = 11003;  // IP_DEST_HOST_UNREACHABLE
inline constexpr ErrorCode kIpNoResources = 11006;                 // IP_NO_RESOURCES
inline constexpr ErrorCode kIpRequestTimedOut = 11010;             // IP_REQ_TIMED_OUT
inline constexpr ErrorCode kIpGeneralFailure = 11050;              // IP_GENERAL_FAILURE

// The bit that Windows leaves to applications' own codes (bit 29, "customer code"): no
// system, Windows Sockets or ICMP code has it. The POSIX backend reports an errno that
// its tables have no Windows code for as this bit with the errno in the low bits, so the
// code names no Windows failure that did not happen and still tells the errno (EIO, 5,
// comes as 0x20000005: "<CE-536870917>").
inline constexpr ErrorCode kApplicationCodeBit = 0x20000000;

}  // namespace zepra::platform
