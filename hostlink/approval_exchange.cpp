// The approval exchange: one request, one reply, acknowledged and closed with EOT.
#include "hostlink/approval_exchange.h"

#include <cstring>
#include <optional>

#include "hostlink/failure_reply.h"
#include "hostlink/host_session.h"

namespace zepra::hostlink {
namespace {

constexpr char kAckText[] = {static_cast<char>(kAck), '\0'};

// The exchange on an open library: nothing when it completed, else why it failed.
std::optional<FailureCode> Exchange(const char* hostAddress, int hostPort,
                                    const char* requestText, char* replyBuffer) {
  if (OpenHostSession(hostAddress, hostPort) == 0) return FailureCode::kOpenSocket;
  if (SendText(HostSession, requestText) == 0) return FailureCode::kHostSend;
  if (!WaitForHost(kReplyWaitSeconds)) return FailureCode::kTimeout;
  if (ReceiveReply(HostSession) == 0) return FailureCode::kReadFromHost;
  std::memcpy(replyBuffer, ReceiveBuffer.data(), static_cast<std::size_t>(ReceiveLength));
  if (SendText(HostSession, kAckText) == 0) return FailureCode::kAckSend;
  if (!WaitForHost(kEotWaitSeconds)) return FailureCode::kTimeout;
  if (ReceiveReply(HostSession) == 0) return FailureCode::kReadEot;
  if (ReceiveBuffer[0] != kEot) return FailureCode::kReadFromHost;
  return std::nullopt;
}

}  // namespace

int RunApprovalExchange(const char* hostAddress, int hostPort, const char* requestText,
                        char* replyBuffer) {
  if (replyBuffer == nullptr) return 0;
  const platform::MutexLock oneExchangeAtATime(HostExchangeMutex);
  if (StartSocketLibrary() == 0) {
    MakeFailureReply(requestText, replyBuffer, FailureCode::kSocketStart);
    return 0;  // nothing was started, so nothing is stopped
  }
  const std::optional<FailureCode> failure =
      Exchange(hostAddress, hostPort, requestText, replyBuffer);
  if (failure) MakeFailureReply(requestText, replyBuffer, *failure);
  EndHostSession();
  return failure ? 0 : 1;
}

}  // namespace zepra::hostlink
