// The framed exchange: a small state machine over the host exchange.
#include "hostlink/framed_exchange.h"

#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "checkcode/crc16.h"
#include "hostlink/failure_texts.h"
#include "trace/library_trace.h"
#include "wire/control_bytes.h"

namespace zepra::hostlink {
namespace {

// The request's length, counting at most one byte past the longest accepted request.
std::size_t RequestLength(const char* requestText) {
  if (requestText == nullptr) return 0;
  std::size_t length = 0;
  while (length <= kLongestRequest && requestText[length] != '\0') ++length;
  return length;
}

// The frame: the text, then the CRC-16 of its bytes 1 to length-1, high byte first.
class Frame {
 public:
  Frame(const char* requestText, std::size_t length) : size_(length + 2) {
    std::memcpy(bytes_.data(), requestText, length);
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
// replyBuffer), else the failure text to write.
std::optional<std::string_view> RunStates(HostExchange& exchange, const Frame& frame,
                                          char* replyBuffer) {
  int retryCount = 0;
  State state = State::kWaitForEnq;
  for (;;) {
    switch (state) {
      case State::kWaitForEnq:
        if (!exchange.WaitForHost(kFramedWaitSeconds)) return kFramedTimeout;
        if (!exchange.ReceiveFrame() || exchange.Message()[0] != wire::kEnq) {
          return kFramedEnqError;
        }
        state = State::kSendFrame;
        break;
      case State::kSendFrame:
        if (!exchange.SendBlock(frame.bytes())) return kFramedSendError;
        state = State::kWaitForReply;
        break;
      case State::kWaitForReply: {
        if (!exchange.WaitForHost(kFramedWaitSeconds)) return kFramedTimeout;
        if (!exchange.ReceiveFrame()) return kFramedReceiveError;
        const std::span<const unsigned char> reply = exchange.Message();
        if (reply[0] == wire::kNak) {
          if (retryCount == kFramedRetryLimit) return kFramedNakLimit;
          ++retryCount;
          state = State::kSendFrame;
          break;
        }
        if (ReplyCheckMatches(reply)) {
          SendControl(exchange, wire::kAck);
          std::memcpy(replyBuffer, reply.data(), reply.size());
          return std::nullopt;
        }
        if (retryCount == kFramedRetryLimit) return kFramedCheckLimit;
        ++retryCount;
        SendControl(exchange, wire::kNak);
        break;
      }
    }
  }
}

// The exchange from the socket library's start: nothing on success, else the failure text.
std::optional<std::string_view> Exchange(HostExchange& exchange, const char* hostAddress,
                                         int hostPort, const Frame& frame, char* replyBuffer) {
  if (!exchange.StartSocketLibrary()) return kFramedStartError;
  if (!exchange.OpenHostSession(hostAddress, hostPort)) return kFramedOpenError;
  return RunStates(exchange, frame, replyBuffer);
}

void WriteFailureText(char* replyBuffer, std::string_view text) {
  std::memcpy(replyBuffer, text.data(), text.size());
  trace::CallerText("replyBuffer", "", text);
}

// Why the exchange cannot begin, checked before anything is started or sent: an empty (or
// missing) request has no frame, and a longer one would not fit the host's 1024-byte
// message with its check; then a missing host cannot be connected to.
std::optional<std::string_view> Refusal(const char* hostAddress, std::size_t requestLength) {
  if (requestLength == 0 || requestLength > kLongestRequest) return kFramedSendError;
  if (hostAddress == nullptr) return kFramedOpenError;
  return std::nullopt;
}

}  // namespace

bool RunFramedExchange(HostLink link, const char* hostAddress, int hostPort,
                       const char* requestText, char* replyBuffer, ExchangeOutcome* outcome) {
  Tell(outcome, ExchangeOutcome::kNotSent);
  if (replyBuffer == nullptr) return false;
  const std::size_t length = RequestLength(requestText);
  if (const auto refusal = Refusal(hostAddress, length)) {
    WriteFailureText(replyBuffer, *refusal);
    return false;
  }
  const platform::MutexLock oneExchangeAtATime(link.state.exchangeLock);
  HostExchange exchange(link, SessionMessages::kFrames);
  const std::optional<std::string_view> failure =
      Exchange(exchange, hostAddress, hostPort, Frame(requestText, length), replyBuffer);
  // Written while the session is still open, so the trace shows the text before the end.
  if (failure) {
    WriteFailureText(replyBuffer, *failure);
  } else {
    exchange.MarkCompleted();
  }
  Tell(outcome, failure ? FramedOutcome(*failure) : ExchangeOutcome::kComplete);
  return !failure;
}

}  // namespace zepra::hostlink
