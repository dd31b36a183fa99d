// POSIX backend of the ICMP echo: an ICMP datagram socket where the system allows it,
// a raw socket otherwise, with the results and codes of the Windows ICMP interface.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/posix/error_map_posix.h"
#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_calls.h"

namespace zepra::platform::posix {
namespace {

constexpr ErrorCode kIpBufferTooSmall = 11001;   // IP_BUF_TOO_SMALL
constexpr ErrorCode kIpNoResources = 11006;      // IP_NO_RESOURCES
constexpr ErrorCode kIpRequestTimedOut = 11010;  // IP_REQ_TIMED_OUT
constexpr ErrorCode kIpGeneralFailure = 11050;   // IP_GENERAL_FAILURE

// Echo message layout (RFC 792): type, code, checksum, identifier, sequence number.
constexpr unsigned char kEchoRequest = 8;
constexpr unsigned char kEchoReply = 0;
constexpr int kEchoHeaderSize = 8;
// The reply record written into the caller's area: address, status, round trip (ms), as
// the first three fields of the Windows echo reply record; its other fields stay zero.
constexpr std::uint32_t kEchoReplyRecordSize = 28;
constexpr std::uint32_t kErrorMessageRoom = 8;

thread_local ErrorCode lastIcmpError = kErrorSuccess;

// A failure of the echo's own calls in the codes IcmpSendEcho leaves: an I/O error is a
// general failure, a shortage that persists is a lack of resources, the rest as the system's.
ErrorCode EchoErrorFromErrno(int error) {
  if (error == EIO) return kIpGeneralFailure;
  if (error == EAGAIN || error == EWOULDBLOCK) return kIpNoResources;
  return SystemErrorFromErrno(error);
}

bool Retryable(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

std::uint16_t InternetChecksum(const unsigned char* bytes, int count) {
  std::uint32_t sum = 0;
  for (int i = 0; i + 1 < count; i += 2)
    sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if (count % 2 != 0) sum += static_cast<std::uint32_t>(bytes[count - 1] << 8);
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

bool IsRawSocket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  return Calls().getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_RAW;
}

// The ICMP message of a received datagram: raw sockets deliver the IP header before it.
const unsigned char* IcmpMessage(const unsigned char* datagram, long& size, bool raw) {
  if (!raw) return datagram;
  if (size < 20) return nullptr;
  const long headerSize = (datagram[0] & 0x0F) * 4;
  if (headerSize < 20 || size < headerSize) return nullptr;
  size -= headerSize;
  return datagram + headerSize;
}

class PosixIcmpApi final : public IcmpApi {
 public:
  IcmpHandle Open() override {
    int fd = Calls().socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) fd = Calls().socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
      lastIcmpError = SystemErrorFromErrno(errno);
      return kNoIcmpHandle;
    }
    return fd;
  }

  std::uint32_t SendEcho(IcmpHandle handle, std::uint32_t address, void* replyArea,
                         std::uint32_t replySize, std::uint32_t timeoutMs) override {
    if (handle < 0) {
      lastIcmpError = kErrorInvalidHandle;
      return 0;
    }
    if (replyArea == nullptr || replySize < kEchoReplyRecordSize + kErrorMessageRoom) {
      lastIcmpError = kIpBufferTooSmall;
      return 0;
    }
    const int fd = static_cast<int>(handle);
    const bool raw = IsRawSocket(fd);
    const std::uint16_t identifier = static_cast<std::uint16_t>(::getpid());
    const std::uint16_t sequence = ++sequence_;

    std::array<unsigned char, kEchoHeaderSize> request{
        kEchoRequest,
        0,
        0,
        0,
        static_cast<unsigned char>(identifier >> 8),
        static_cast<unsigned char>(identifier),
        static_cast<unsigned char>(sequence >> 8),
        static_cast<unsigned char>(sequence)};
    const std::uint16_t checksum = InternetChecksum(request.data(), kEchoHeaderSize);
    request[2] = static_cast<unsigned char>(checksum >> 8);
    request[3] = static_cast<unsigned char>(checksum);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    // A signal or a passing shortage sends the request again, while the time-out allows.
    while (Calls().sendto(fd, request.data(), request.size(), 0,
                          reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0) {
      const int error = errno;
      if (!Retryable(error)) {
        lastIcmpError = EchoErrorFromErrno(error);
        return 0;
      }
      if (Clock::now() >= deadline) {
        lastIcmpError = kIpRequestTimedOut;
        return 0;
      }
    }

    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      pollfd watched{fd, POLLIN, 0};
      const int ready = Calls().poll(
          &watched, 1, left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count()));
      if (ready < 0 && Retryable(errno)) continue;
      if (ready < 0) {
        lastIcmpError = EchoErrorFromErrno(errno);
        return 0;
      }
      if (ready == 0) break;
      std::array<unsigned char, 1500> datagram{};
      sockaddr_in from{};
      socklen_t fromSize = sizeof from;
      long size = Calls().recvfrom(fd, datagram.data(), datagram.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromSize);
      if (size < 0) {
        if (Retryable(errno)) continue;
        lastIcmpError = EchoErrorFromErrno(errno);
        return 0;
      }
      const unsigned char* message = IcmpMessage(datagram.data(), size, raw);
      if (message == nullptr || size < kEchoHeaderSize || message[0] != kEchoReply) continue;
      // A datagram socket's identifier is set by the system; a raw socket sees every
      // echo reply of the machine, so it must match ours as well.
      if (raw && (message[4] << 8 | message[5]) != identifier) continue;
      if ((message[6] << 8 | message[7]) != sequence) continue;

      const auto roundTrip =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      const std::uint32_t record[3] = {from.sin_addr.s_addr, 0,
                                       static_cast<std::uint32_t>(roundTrip.count())};
      std::memset(replyArea, 0, kEchoReplyRecordSize);
      std::memcpy(replyArea, record, sizeof record);
      lastIcmpError = kErrorSuccess;
      return 1;
    }
    lastIcmpError = kIpRequestTimedOut;
    return 0;
  }

  // The descriptor is released whatever close reports, so it is never closed twice; an
  // interrupted close has done its work.
  bool Close(IcmpHandle handle) override {
    if (handle < 0) {
      lastIcmpError = kErrorInvalidHandle;
      return false;
    }
    if (Calls().close(static_cast<int>(handle)) != 0 && errno != EINTR) {
      lastIcmpError = EchoErrorFromErrno(errno);
      return false;
    }
    return true;
  }

  ErrorCode LastError() override { return lastIcmpError; }

 private:
  std::atomic<std::uint16_t> sequence_ = 0;  // PingHost may run on several threads
};

}  // namespace

IcmpApi& PosixIcmp() {
  static PosixIcmpApi api;
  return api;
}

}  // namespace zepra::platform::posix
