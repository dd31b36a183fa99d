// A file transfer's messages on the host exchange.
#include "edi/settlement_session.h"

namespace zepra::edi {

hostlink::ExchangeOutcome TransferOutcome(const TransferFailure& failure) {
  if (!failure) return hostlink::ExchangeOutcome::kComplete;
  if (*failure == kSendDoneTimeOut || *failure == kSendDoneError) {
    return hostlink::ExchangeOutcome::kUnknown;
  }
  return hostlink::ExchangeOutcome::kNotSent;
}

TransferFailure SendWholeMessage(hostlink::HostExchange& exchange, const EdiMessage& message) {
  if (!exchange.SendBlock(message)) return kHostSendError;
  return std::nullopt;
}

TransferFailure AwaitHostMessage(hostlink::HostExchange& exchange, std::string_view timedOut,
                                 std::string_view failed) {
  if (!exchange.WaitForHost(kHostWaitSeconds)) return timedOut;
  if (!exchange.ReceiveBlock()) return failed;
  return std::nullopt;
}

const unsigned char* LastHostMessage() { return hostlink::HostExchange::Message().data(); }

}  // namespace zepra::edi
