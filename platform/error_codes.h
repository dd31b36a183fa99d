// Platform result codes that the protocol code acts on. They keep their Windows values on
// every system: the POSIX backend maps errno onto them (see posix/).
#pragma once

#include <cstdint>

namespace zepra::platform {

using ErrorCode = std::uint32_t;

inline constexpr ErrorCode kErrorSuccess = 0;
inline constexpr ErrorCode kErrorAccessDenied = 5;  // ERROR_ACCESS_DENIED
inline constexpr ErrorCode kErrorInvalidHandle = 6;
inline constexpr ErrorCode kErrorDiskFull = 112;      // ERROR_DISK_FULL
inline constexpr ErrorCode kErrorIoIncomplete = 996;  // ERROR_IO_INCOMPLETE
inline constexpr ErrorCode kErrorIoPending = 997;     // ERROR_IO_PENDING
inline constexpr ErrorCode kWsaInterrupted = 10004;   // WSAEINTR
inline constexpr ErrorCode kWsaWouldBlock = 10035;    // WSAEWOULDBLOCK

}  // namespace zepra::platform
