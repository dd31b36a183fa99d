// The POSIX backend's errno tables: one errno reads as each area's own Windows code, and
// an errno that an area's table lacks keeps the application bit, never a Windows code.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/posix/error_map_posix.h"

namespace zepra::testing {
namespace {

using platform::ErrorCode;
using MapFromErrno = ErrorCode (*)(int);

struct Area {
  const char* name;
  MapFromErrno map;
};

const Area kAreas[] = {{"sockets", platform::posix::SocketErrorFromErrno},
                       {"ICMP", platform::posix::IcmpErrorFromErrno},
                       {"files", platform::posix::FileErrorFromErrno},
                       {"serial", platform::posix::SerialErrorFromErrno}};

TEST(PosixErrnoTables, OneErrnoIsEachAreasOwnCode) {
  struct Case {
    int error;
    ErrorCode sockets, icmp, files, serial;
  };
  const Case cases[] = {
      // An I/O error is no Windows Sockets code; the echo reports a general failure.
      {EIO, platform::kApplicationCodeBit | EIO, platform::kIpGeneralFailure,
       platform::kErrorIoDevice, platform::kErrorIoDevice},
      {EACCES, platform::kWsaAccessDenied, platform::kErrorAccessDenied,
       platform::kErrorAccessDenied, platform::kErrorAccessDenied},
      // A device held by another opener reads as a COM port in use.
      {EBUSY, platform::kApplicationCodeBit | EBUSY, platform::kApplicationCodeBit | EBUSY,
       platform::kApplicationCodeBit | EBUSY, platform::kErrorAccessDenied},
      {EAGAIN, platform::kWsaWouldBlock, platform::kIpNoResources,
       platform::kApplicationCodeBit | EAGAIN, platform::kErrorAccessDenied},
      // The two codes the host link retries on, and how a connection ends.
      {EINTR, platform::kWsaInterrupted, platform::kApplicationCodeBit | EINTR,
       platform::kApplicationCodeBit | EINTR, platform::kApplicationCodeBit | EINTR},
      {ECONNRESET, platform::kWsaConnectionReset, platform::kApplicationCodeBit | ECONNRESET,
       platform::kApplicationCodeBit | ECONNRESET, platform::kApplicationCodeBit | ECONNRESET},
      {ECONNREFUSED, platform::kWsaConnectionRefused,
       platform::kApplicationCodeBit | ECONNREFUSED,
       platform::kApplicationCodeBit | ECONNREFUSED,
       platform::kApplicationCodeBit | ECONNREFUSED},
      // A missing file or device is "not found" where there is a file or a device; no
      // socket call gives it.
      {ENOENT, platform::kApplicationCodeBit | ENOENT, platform::kApplicationCodeBit | ENOENT,
       platform::kErrorFileNotFound, platform::kErrorFileNotFound},
      {EBADF, platform::kWsaBadDescriptor, platform::kErrorInvalidHandle,
       platform::kErrorInvalidHandle, platform::kErrorInvalidHandle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const ErrorCode expected[] = {c.sockets, c.icmp, c.files, c.serial};
    for (std::size_t i = 0; i < std::size(kAreas); ++i) {
      EXPECT_EQ(kAreas[i].map(c.error), expected[i]) << kAreas[i].name;
    }
  }
}

TEST(PosixErrnoTables, AnErrnoNoTableKnowsKeepsTheApplicationBit) {
  for (const Area& area : kAreas) {
    for (const int error : {ELOOP, ENAMETOOLONG, EOVERFLOW}) {
      const ErrorCode code = area.map(error);
      EXPECT_EQ(code, platform::kApplicationCodeBit | static_cast<ErrorCode>(error))
          << area.name << " " << error;
    }
  }
}

}  // namespace
}  // namespace zepra::testing
