// A file transfer's messages on the host exchange.
#include "edi/settlement_session.h"

namespace zepra::edi {

TransferFailure SendWholeMessage(hostlink::HostExchange& exchange, const EdiMessage& message) {
  if (!exchange.SendBlock(message)) return TransferError::kHostSendError;
  return std::nullopt;
}

TransferFailure AwaitHostMessage(hostlink::HostExchange& exchange, TransferError timedOut,
                                 TransferError failed) {
  if (!exchange.WaitForHost(kHostWaitSeconds)) return timedOut;
  if (!exchange.ReceiveBlock()) return failed;
  return std::nullopt;
}

std::span<const unsigned char> LastHostMessage(const hostlink::HostExchange& exchange) {
  return exchange.Message();
}

}  // namespace zepra::edi
