// A file transfer on the host exchange: its frame (the lock, the socket library, the
// connection, the file, the one result text), sending one 1024-byte message, awaiting the
// host's next.
#pragma once

#include <string_view>

#include "edi/edi_message.h"
#include "edi/edi_texts.h"
#include "edi/result_text.h"
#include "edi/settlement_link.h"
#include "edi/settlement_transfers.h"
#include "hostlink/exchange_outcome.h"
#include "hostlink/host_exchange.h"
#include "platform/mutex.h"

namespace zepra::edi {

// Every wait for a host message to begin; its 1024 bytes then follow.
inline constexpr int kHostWaitSeconds = 30;

// The outcome class of a transfer that ended with `failure` (nothing: complete): only the
// wait for "FT13", after the end of a file sent, leaves the host's side unknown.
hostlink::ExchangeOutcome TransferOutcome(const TransferFailure& failure);

// One transfer from start to end, around `conversation` (called with the exchange, the
// file and the DetailedText, it returns the conversation's failure): takes
// HostExchangeMutex, starts the socket library, connects to the host and opens the file,
// then writes the one result text (the failure's, else `doneText`) while the session is
// still open, so the trace shows it before the end, and tells `outcome` (when given) the
// outcome class. The caller's file outlives the exchange, so that it is closed last, after
// the session.
template <typename SettlementFile, typename Conversation>
bool RunTransfer(const SettlementLink& link, SettlementFile& file,
                 const TransferRequest& request, char* resultText, std::string_view doneText,
                 hostlink::ExchangeOutcome* outcome, Conversation&& conversation) {
  const platform::MutexLock oneExchangeAtATime(hostlink::HostExchangeMutex);
  hostlink::HostExchange exchange(link.host, hostlink::SessionMessages::kSettlement);
  DetailedText detail;
  TransferFailure failure;
  if (!exchange.StartSocketLibrary()) {
    failure = kSocketStartError;
  } else if (!exchange.OpenHostSession(request.hostAddress, request.hostPort)) {
    failure = kOpenSocketError;
  } else if (!file.Open(request.filePath)) {
    failure = detail.FileOpenError(request.filePath);
  } else {
    failure = conversation(exchange, file, detail);
  }
  WriteResultText(resultText, failure.value_or(doneText));
  if (!failure) exchange.MarkCompleted();
  hostlink::Tell(outcome, TransferOutcome(failure));
  return !failure;
}

// Sends one message whole: nothing when it went, else "Host Send Error" (the socket is
// then closed).
TransferFailure SendWholeMessage(hostlink::HostExchange& exchange, const EdiMessage& message);

// Waits up to 30 s for the host's next message and takes its 1024 bytes in: nothing when
// it came (LastHostMessage() then holds it); `timedOut` when none began in time (or the wait
// failed); `failed` when the receive failed (the socket then closed).
TransferFailure AwaitHostMessage(hostlink::HostExchange& exchange, std::string_view timedOut,
                                 std::string_view failed);

// The host message that AwaitHostMessage took in last: 1024 bytes.
const unsigned char* LastHostMessage();

}  // namespace zepra::edi
