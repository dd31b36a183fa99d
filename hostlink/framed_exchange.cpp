// The framed exchange: a small state machine over the host session.
#include "hostlink/framed_exchange.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "checkcode/crc16.h"
#include "hostlink/host_messages.h"
#include "hostlink/host_session.h"
#include "trace/library_trace.h"

namespace zepra::hostlink {
namespace {

void WriteText(char* replyBuffer, std::string_view text) {
  std::memcpy(replyBuffer, text.data(), text.size());
  trace::CallerText("replyBuffer", "", text);
}

// The request's length, counting at most one byte past the longest accepted request.
std::size_t RequestLength(const char* requestText) {
  if (requestText == nullptr) return 0;
  std::size_t length = 0;
  while (length <= kLongestRequest && requestText[length] != '\0') ++length;
  return length;
}

// The frame: the text, then the CRC-16 of its bytes 1 to length-1, high byte first.
struct Frame {
  std::array<unsigned char, kLongestRequest + 2> bytes{};
  int size = 0;
};

Frame BuildFrame(const char* requestText, std::size_t length) {
  Frame frame;
  std::memcpy(frame.bytes.data(), requestText, length);
  const std::uint16_t check =
      checkcode::ComputeCrc16(frame.bytes.data() + 1, static_cast<int>(length) - 1);
  frame.bytes[length] = static_cast<unsigned char>(check >> 8);
  frame.bytes[length + 1] = static_cast<unsigned char>(check & 0xFF);
  frame.size = static_cast<int>(length) + 2;
  return frame;
}

// A reply of n bytes: leading byte, body 1 to n-3, check n-2 (high) and n-1. A reply of
// fewer than three bytes has no check to match, and counts as a failed check.
bool ReplyCheckMatches() {
  const int n = ReceiveLength;
  if (n < 3) return false;
  return checkcode::MatchCrc16(ReceiveBuffer.data() + n - 2, ReceiveBuffer.data() + 1, n - 3) ==
         1;
}

void SendControl(unsigned char byte) { SendBlock(HostSession, &byte, 1); }  // result unused

enum class State { kWaitForEnq, kSendFrame, kWaitForReply };

// The state machine on an open session: nothing on a matching reply (copied to
// replyBuffer), else the failure text to write.
std::optional<std::string_view> Exchange(const Frame& frame, char* replyBuffer) {
  int retryCount = 0;
  State state = State::kWaitForEnq;
  for (;;) {
    switch (state) {
      case State::kWaitForEnq:
        if (!WaitForHost(kFramedWaitSeconds)) return kFramedTimeout;
        if (ReceiveFrame(HostSession) == 0 || ReceiveBuffer[0] != kEnq) return kFramedEnqError;
        state = State::kSendFrame;
        break;
      case State::kSendFrame:
        if (SendBlock(HostSession, frame.bytes.data(), frame.size) == 0)
          return kFramedSendError;
        state = State::kWaitForReply;
        break;
      case State::kWaitForReply:
        if (!WaitForHost(kFramedWaitSeconds)) return kFramedTimeout;
        if (ReceiveFrame(HostSession) == 0) return kFramedReceiveError;
        if (ReceiveBuffer[0] == kNak) {
          if (retryCount == kFramedRetryLimit) return kFramedNakLimit;
          ++retryCount;
          state = State::kSendFrame;
          break;
        }
        if (ReplyCheckMatches()) {
          SendControl(kAck);
          std::memcpy(replyBuffer, ReceiveBuffer.data(),
                      static_cast<std::size_t>(ReceiveLength));
          return std::nullopt;
        }
        if (retryCount == kFramedRetryLimit) return kFramedCheckLimit;
        ++retryCount;
        // A failed NAK send closes the socket; the next wait then ends in a time-out.
        SendControl(kNak);
        break;
    }
  }
}

}  // namespace

int RunFramedExchange(const char* hostAddress, int hostPort, const char* requestText,
                      char* replyBuffer) {
  if (replyBuffer == nullptr) return 0;
  // Refused before anything is started or sent: an empty request has no frame, and a
  // longer one would not fit the host's 1024-byte message with its check.
  const std::size_t length = RequestLength(requestText);
  if (length == 0 || length > kLongestRequest) {
    WriteText(replyBuffer, kFramedSendError);
    return 0;
  }
  const platform::MutexLock oneExchangeAtATime(HostExchangeMutex);
  if (StartSocketLibrary() == 0) {
    WriteText(replyBuffer, kFramedStartError);
    return 0;
  }
  std::optional<std::string_view> failure = kFramedOpenError;
  if (OpenHostSession(hostAddress, hostPort) != 0) {
    failure = Exchange(BuildFrame(requestText, length), replyBuffer);
  }
  if (failure) WriteText(replyBuffer, *failure);
  EndHostSession();
  return failure ? 0 : 1;
}

}  // namespace zepra::hostlink
