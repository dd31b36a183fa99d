// The approval exchange: one request, one reply, acknowledged and closed with EOT.
#include "hostlink/approval_exchange.h"

#include <array>
#include <cstring>

#include "wire/control_bytes.h"

namespace zepra::hostlink {
namespace {

constexpr std::array<unsigned char, 1> kAckMessage{wire::kAck};

// The exchange from the socket library's start.
ApprovalFailure ApprovalSteps(HostExchange& exchange, const char* hostAddress, int hostPort,
                              const char* requestText, char* replyBuffer) {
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

ApprovalFailure RunApprovalExchange(HostLink link, const char* hostAddress, int hostPort,
                                    const char* requestText, char* replyBuffer,
                                    ApprovalEndListener& ended) {
  const platform::MutexLock oneExchangeAtATime(link.state.exchangeLock);
  HostExchange exchange(link, SessionMessages::kText);
  const ApprovalFailure failure =
      ApprovalSteps(exchange, hostAddress, hostPort, requestText, replyBuffer);
  ended.Ended(failure);
  if (!failure) exchange.MarkCompleted();
  return failure;
}

}  // namespace zepra::hostlink
