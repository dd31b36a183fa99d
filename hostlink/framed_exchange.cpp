// The framed exchange: a small state machine over the host exchange.
#include "hostlink/framed_exchange.h"

#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "checkcode/crc16.h"
#include "wire/control_bytes.h"

namespace zepra::hostlink {
namespace {

// The frame: the text, then the CRC-16 of its bytes 1 to length-1, high byte first.
class Frame {
 public:
  explicit Frame(std::string_view request) : size_(request.size() + 2) {
    const std::size_t length = request.size();
    std::memcpy(bytes_.data(), request.data(), length);
    const std::uint16_t check =
        checkcode::ComputeCrc16(bytes_.data() + 1, static_cast<int>(length) - 1);
    bytes_[length] = static_cast<unsigned char>(check >> 8);
    bytes_[length + 1] = static_cast<unsigned char>(check & 0xFF);
  }
  std::span<const unsigned char> bytes() const { return std::span(bytes_).first(size_); }

 private:
  std::array<unsigned char, kLongestRequest + 2> bytes_{};
  std::size_t size_;
};

// A reply of n bytes: leading byte, body 1 to n-3, check n-2 (high) and n-1. A reply of
// fewer than three bytes has no check to match, and counts as a failed check.
bool ReplyCheckMatches(std::span<const unsigned char> reply) {
  const auto n = static_cast<int>(reply.size());
  if (n < 3) return false;
  return checkcode::MatchCrc16(reply.data() + n - 2, reply.data() + 1, n - 3);
}

// The answer to a reply is not examined: a failed NAK send closes the socket, and the next
// wait then ends in a time-out; a failed ACK send leaves the reply taken.
void SendControl(HostExchange& exchange, unsigned char byte) {
  static_cast<void>(exchange.SendBlock(std::span(&byte, 1)));
}

enum class State { kWaitForEnq, kSendFrame, kWaitForReply };

// The state machine on an open session: nothing on a matching reply (copied to
// replyBuffer), else why it failed.
FramedFailure RunStates(HostExchange& exchange, const Frame& frame, char* replyBuffer) {
  int retryCount = 0;
  State state = State::kWaitForEnq;
  for (;;) {
    switch (state) {
      case State::kWaitForEnq:
        if (!exchange.WaitForHost(kFramedWaitSeconds)) return FramedError::kTimeout;
        if (!exchange.ReceiveFrame() || exchange.Message()[0] != wire::kEnq) {
          return FramedError::kNoEnq;
        }
        state = State::kSendFrame;
        break;
      case State::kSendFrame:
        if (!exchange.SendBlock(frame.bytes())) return FramedError::kHostSend;
        state = State::kWaitForReply;
        break;
      case State::kWaitForReply: {
        if (!exchange.WaitForHost(kFramedWaitSeconds)) return FramedError::kTimeout;
        if (!exchange.ReceiveFrame()) return FramedError::kReceive;
        const std::span<const unsigned char> reply = exchange.Message();
        if (reply[0] == wire::kNak) {
          if (retryCount == kFramedRetryLimit) return FramedError::kNakLimit;
          ++retryCount;
          state = State::kSendFrame;
          break;
        }
        if (ReplyCheckMatches(reply)) {
          SendControl(exchange, wire::kAck);
          std::memcpy(replyBuffer, reply.data(), reply.size());
          return std::nullopt;
        }
        if (retryCount == kFramedRetryLimit) return FramedError::kCheckLimit;
        ++retryCount;
        SendControl(exchange, wire::kNak);
        break;
      }
    }
  }
}

// The exchange from the socket library's start.
FramedFailure FramedSteps(HostExchange& exchange, const char* hostAddress, int hostPort,
                          const Frame& frame, char* replyBuffer) {
  if (!exchange.StartSocketLibrary()) return FramedError::kSocketStart;
  if (!exchange.OpenHostSession(hostAddress, hostPort)) return FramedError::kOpenSocket;
  return RunStates(exchange, frame, replyBuffer);
}

}  // namespace

FramedFailure RunFramedExchange(HostLink link, const char* hostAddress, int hostPort,
                                std::string_view request, char* replyBuffer,
                                FramedEndListener& ended) {
  const platform::MutexLock oneExchangeAtATime(link.state.exchangeLock);
  HostExchange exchange(link, SessionMessages::kFrames);
  const FramedFailure failure =
      FramedSteps(exchange, hostAddress, hostPort, Frame(request), replyBuffer);
  ended.Ended(failure);
  if (!failure) exchange.MarkCompleted();
  return failure;
}

}  // namespace zepra::hostlink
