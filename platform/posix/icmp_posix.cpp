// POSIX backend of the ICMP echo: an ICMP datagram socket where the system allows it,
// a raw socket otherwise, with the results and codes of the Windows ICMP interface.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <span>

#include "platform/posix/error_map_posix.h"
#include "platform/posix/last_error.h"
#include "platform/posix/posix_backend.h"
#include "platform/posix/posix_calls.h"

namespace zepra::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

// Echo message layout (RFC 792): type, code, checksum, identifier, sequence number.
constexpr unsigned char kEchoRequest = 8;
constexpr unsigned char kEchoReply = 0;
constexpr std::size_t kEchoHeaderSize = 8;
constexpr std::size_t kShortestIpHeader = 20;
// The reply record written into the caller's area: address, status, round trip (ms), as
// the first three fields of the Windows echo reply record; its other fields stay zero.
constexpr std::uint32_t kEchoReplyRecordSize = 28;
constexpr std::uint32_t kErrorMessageRoom = 8;

using IcmpError = LastErrorOf<struct IcmpCalls>;

// A signal or a passing shortage of the system: worth the same call again.
bool Retryable(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

std::uint16_t InternetChecksum(std::span<const unsigned char> bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  }
  if (bytes.size() % 2 != 0) sum += static_cast<std::uint32_t>(bytes.back() << 8);
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::array<unsigned char, kEchoHeaderSize> EchoRequest(std::uint16_t identifier,
                                                       std::uint16_t sequence) {
  std::array<unsigned char, kEchoHeaderSize> request{
      kEchoRequest,
      0,
      0,
      0,
      static_cast<unsigned char>(identifier >> 8),
      static_cast<unsigned char>(identifier),
      static_cast<unsigned char>(sequence >> 8),
      static_cast<unsigned char>(sequence)};
  const std::uint16_t checksum = InternetChecksum(request);
  request[2] = static_cast<unsigned char>(checksum >> 8);
  request[3] = static_cast<unsigned char>(checksum);
  return request;
}

bool IsRawSocket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  return InstalledPosixCalls().getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
         type == SOCK_RAW;
}

// The ICMP message of a received datagram (empty when it is cut short): raw sockets
// deliver the IP header before it.
std::span<const unsigned char> IcmpMessage(std::span<const unsigned char> datagram, bool raw) {
  if (!raw) return datagram;
  if (datagram.size() < kShortestIpHeader) return {};
  const std::size_t headerSize = (datagram[0] & 0x0Fu) * 4;
  if (headerSize < kShortestIpHeader || datagram.size() < headerSize) return {};
  return datagram.subspan(headerSize);
}

// One echo in progress: its socket, its numbers and its time.
struct Echo {
  int fd;
  bool raw;
  std::uint16_t identifier;
  std::uint16_t sequence;
  Clock::time_point start;
  Clock::time_point deadline;
};

// Whether `message` answers `echo`. A datagram socket's identifier is set by the system;
// a raw socket sees every echo reply of the machine, so it must match ours as well.
bool Answers(std::span<const unsigned char> message, const Echo& echo) {
  if (message.size() < kEchoHeaderSize || message[0] != kEchoReply) return false;
  if (echo.raw && (message[4] << 8 | message[5]) != echo.identifier) return false;
  return (message[6] << 8 | message[7]) == echo.sequence;
}

// Sends the request; a signal or a passing shortage sends it again, while the time allows.
[[nodiscard]] bool SendRequest(const Echo& echo, std::uint32_t address) {
  const auto request = EchoRequest(echo.identifier, echo.sequence);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = address;
  while (InstalledPosixCalls().sendto(echo.fd, request.data(), request.size(), 0,
                                      reinterpret_cast<const sockaddr*>(&target),
                                      sizeof target) < 0) {
    const int error = errno;
    if (!Retryable(error)) return IcmpError::Fail(IcmpErrorFromErrno(error), false);
    if (Clock::now() >= echo.deadline) return IcmpError::Fail(kIpRequestTimedOut, false);
  }
  return true;
}

// Writes the reply record of an answered echo at the start of `replyArea`.
void WriteReplyRecord(void* replyArea, std::uint32_t from, const Echo& echo) {
  const auto roundTrip =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - echo.start);
  const std::uint32_t record[3] = {from, 0, static_cast<std::uint32_t>(roundTrip.count())};
  std::memset(replyArea, 0, kEchoReplyRecordSize);
  std::memcpy(replyArea, record, sizeof record);
}

// Waits for the reply until the deadline, passing over what answers another echo: 1 with
// the reply record written, 0 on failure or time-out.
std::uint32_t AwaitReply(const Echo& echo, void* replyArea) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(echo.deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd watched{echo.fd, POLLIN, 0};
    const int ready = InstalledPosixCalls().poll(
        &watched, 1,
        static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX)));
    if (ready < 0 && Retryable(errno)) continue;
    if (ready < 0) return IcmpError::Fail(IcmpErrorFromErrno(errno), 0u);
    if (ready == 0) break;
    std::array<unsigned char, 1500> datagram{};
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t size =
        InstalledPosixCalls().recvfrom(echo.fd, datagram.data(), datagram.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (size < 0 && Retryable(errno)) continue;
    if (size < 0) return IcmpError::Fail(IcmpErrorFromErrno(errno), 0u);
    const std::span received(datagram.data(), static_cast<std::size_t>(size));
    if (!Answers(IcmpMessage(received, echo.raw), echo)) continue;
    WriteReplyRecord(replyArea, from.sin_addr.s_addr, echo);
    IcmpError::Clear();  // an answered echo leaves no failure behind
    return 1;
  }
  return IcmpError::Fail(kIpRequestTimedOut, 0u);
}

class PosixIcmpApi final : public IcmpApi {
 public:
  IcmpHandle Open() override {
    int fd = InstalledPosixCalls().socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
      fd = InstalledPosixCalls().socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return IcmpError::Fail(IcmpErrorFromErrno(errno), kNoIcmpHandle);
    return fd;
  }

  std::uint32_t SendEcho(IcmpHandle handle, std::uint32_t address, void* replyArea,
                         std::uint32_t replySize, std::uint32_t timeoutMs) override {
    if (handle < 0) return IcmpError::Fail(kErrorInvalidHandle, 0u);
    if (replyArea == nullptr || replySize < kEchoReplyRecordSize + kErrorMessageRoom) {
      return IcmpError::Fail(kIpBufferTooSmall, 0u);
    }
    const int fd = static_cast<int>(handle);
    const Clock::time_point start = Clock::now();
    const Echo echo{fd,          IsRawSocket(fd), static_cast<std::uint16_t>(::getpid()),
                    ++sequence_, start,           start + std::chrono::milliseconds(timeoutMs)};
    if (!SendRequest(echo, address)) return 0;
    return AwaitReply(echo, replyArea);
  }

  // The descriptor is released whatever close reports, so it is never closed twice; an
  // interrupted close has done its work.
  bool Close(IcmpHandle handle) override {
    if (handle < 0) return IcmpError::Fail(kErrorInvalidHandle, false);
    if (InstalledPosixCalls().close(static_cast<int>(handle)) != 0 && errno != EINTR) {
      return IcmpError::Fail(IcmpErrorFromErrno(errno), false);
    }
    return true;
  }

  ErrorCode LastError() override { return IcmpError::Code(); }

 private:
  std::atomic<std::uint16_t> sequence_ = 0;  // PingHost may run on several threads
};

}  // namespace

IcmpApi& PosixIcmp() {
  static PosixIcmpApi api;
  return api;
}

}  // namespace zepra::platform::posix
