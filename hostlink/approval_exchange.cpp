// The approval exchange: one request, one reply, acknowledged and closed with EOT.
#include "hostlink/approval_exchange.h"

#include <array>
#include <cstring>
#include <optional>

#include "hostlink/failure_reply.h"
#include "wire/control_bytes.h"

namespace zepra::hostlink {
namespace {

constexpr std::array<unsigned char, 1> kAckMessage{wire::kAck};

// The exchange from the socket library's start: nothing when it completed, else why it
// failed.
std::optional<FailureCode> Exchange(HostExchange& exchange, const char* hostAddress,
                                    int hostPort, const char* requestText, char* replyBuffer) {
  if (!exchange.StartSocketLibrary()) return FailureCode::kSocketStart;
  if (!exchange.OpenHostSession(hostAddress, hostPort)) return FailureCode::kOpenSocket;
  if (!exchange.SendText(requestText)) return FailureCode::kHostSend;
  if (!exchange.WaitForHost(kReplyWaitSeconds)) return FailureCode::kTimeout;
  if (!exchange.ReceiveReply()) return FailureCode::kReadFromHost;
  const auto reply = exchange.Message();
  std::memcpy(replyBuffer, reply.data(), reply.size());
  if (!exchange.SendBlock(kAckMessage)) return FailureCode::kAckSend;
  if (!exchange.WaitForHost(kEotWaitSeconds)) return FailureCode::kTimeout;
  if (!exchange.ReceiveReply()) return FailureCode::kReadEot;
  if (exchange.Message()[0] != wire::kEot) return FailureCode::kReadFromHost;
  return std::nullopt;
}

}  // namespace

bool RunApprovalExchange(HostLink link, const char* hostAddress, int hostPort,
                         const char* requestText, char* replyBuffer, ExchangeOutcome* outcome) {
  Tell(outcome, ExchangeOutcome::kNotSent);
  if (replyBuffer == nullptr) return false;
  // A missing argument fails as the step that needs it would (an empty request's layout).
  if (hostAddress == nullptr || requestText == nullptr) {
    MakeFailureReply(
        requestText, replyBuffer,
        hostAddress == nullptr ? FailureCode::kOpenSocket : FailureCode::kHostSend);
    return false;
  }
  const platform::MutexLock oneExchangeAtATime(link.state.exchangeLock);
  HostExchange exchange(link, SessionMessages::kText);
  const std::optional<FailureCode> failure =
      Exchange(exchange, hostAddress, hostPort, requestText, replyBuffer);
  // Written while the session is still open, so the trace shows the reply before the end.
  if (failure) {
    MakeFailureReply(requestText, replyBuffer, *failure);
  } else {
    exchange.MarkCompleted();
  }
  Tell(outcome, failure ? ApprovalOutcome(*failure) : ExchangeOutcome::kComplete);
  return !failure;
}

}  // namespace zepra::hostlink
