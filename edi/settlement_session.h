// A file transfer on the host exchange: its frame (the lock, the socket library, the
// connection, the file, the one end told to the export), sending one 1024-byte message,
// awaiting the host's next.
#pragma once

#include <span>

#include "edi/edi_message.h"
#include "edi/settlement_link.h"
#include "edi/settlement_transfers.h"
#include "edi/transfer_failure.h"
#include "hostlink/host_exchange.h"
#include "platform/mutex.h"

namespace zepra::edi {

// Every wait for a host message to begin; its 1024 bytes then follow.
inline constexpr int kHostWaitSeconds = 30;

// One transfer from start to end, around `conversation` (called with the exchange and the
// open file, it returns the conversation's failure): takes the host link's exchange lock,
// starts the socket library, connects to the host and opens the file, then tells `ended` how it
// ended while the session is still open, so the trace shows what the export writes before the
// end. The caller's file outlives the exchange, so that it is closed last, after the
// session.
template <typename SettlementFile, typename Conversation>
TransferFailure RunTransfer(const SettlementLink& link, SettlementFile& file,
                            const TransferRequest& request, TransferEndListener& ended,
                            Conversation&& conversation) {
  const platform::MutexLock oneExchangeAtATime(link.host.state.exchangeLock);
  hostlink::HostExchange exchange(link.host, hostlink::SessionMessages::kSettlement);
  TransferFailure failure;
  if (!exchange.StartSocketLibrary()) {
    failure = TransferError::kSocketStartError;
  } else if (!exchange.OpenHostSession(request.hostAddress, request.hostPort)) {
    failure = TransferError::kOpenSocketError;
  } else if (!file.Open(request.filePath)) {
    failure = TransferError::kFileOpenError;
  } else {
    failure = conversation(exchange, file);
  }
  ended.Ended(failure);
  if (!failure) exchange.MarkCompleted();
  return failure;
}

// Sends one message whole: nothing when it went, else kHostSendError (the socket is then
// closed).
TransferFailure SendWholeMessage(hostlink::HostExchange& exchange, const EdiMessage& message);

// Waits up to 30 s for the host's next message and takes its 1024 bytes in: nothing when
// it came (LastHostMessage(exchange) then holds it); `timedOut` when none began in time (or the
// wait failed); `failed` when the receive failed (the socket then closed).
TransferFailure AwaitHostMessage(hostlink::HostExchange& exchange, TransferError timedOut,
                                 TransferError failed);

// The host message that AwaitHostMessage took in last: 1024 bytes.
std::span<const unsigned char> LastHostMessage(const hostlink::HostExchange& exchange);

}  // namespace zepra::edi
