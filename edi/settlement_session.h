// A file transfer on the host exchange: its opening (socket library, connection, file),
// sending one 1024-byte message, awaiting the host's next.
#pragma once

#include <string_view>

#include "edi/edi_message.h"
#include "edi/edi_texts.h"
#include "edi/result_text.h"
#include "hostlink/host_exchange.h"

namespace zepra::edi {

// Every wait for a host message to begin; its 1024 bytes then follow.
inline constexpr int kHostWaitSeconds = 30;

// Starts the socket library, connects to the host and opens the file: nothing when all
// went, else the text of the step that failed (a file-open text made in `detail`).
template <typename SettlementFile>
TransferFailure OpenTransfer(hostlink::HostExchange& exchange, const char* hostAddress,
                             int hostPort, const char* filePath, SettlementFile& file,
                             DetailedText& detail) {
  if (!exchange.StartSocketLibrary()) return kSocketStartError;
  if (!exchange.OpenSession(hostAddress, hostPort)) return kOpenSocketError;
  if (!file.Open(filePath)) return detail.FileOpenError(filePath);
  return std::nullopt;
}

// Sends one message whole: nothing when it went, else "Host Send Error" (the socket is
// then closed).
TransferFailure SendMessage(hostlink::HostExchange& exchange, const EdiMessage& message);

// Waits up to 30 s for the host's next message and takes its 1024 bytes in: nothing when
// it came (HostMessage() then holds it); `timedOut` when none began in time (or the wait
// failed); `failed` when the receive failed (the socket then closed).
TransferFailure AwaitHostMessage(hostlink::HostExchange& exchange, std::string_view timedOut,
                                 std::string_view failed);

// The host message that AwaitHostMessage took in last: 1024 bytes.
const unsigned char* HostMessage();

}  // namespace zepra::edi
