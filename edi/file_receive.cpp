// Receiving a settlement file: the conversation "FR01", ("FR12" / "FR02")..., "FR13" / "FR03".
#include "edi/file_receive.h"

#include <optional>
#include <string_view>

#include "edi/edi_message.h"
#include "edi/edi_texts.h"
#include "edi/host_messages.h"
#include "edi/received_records.h"
#include "edi/result_text.h"
#include "edi/settlement_file.h"
#include "edi/transfer_setup.h"
#include "hostlink/host_session.h"

namespace zepra::edi {

int ReceiveSettlementFile(const char* hostAddress, int hostPort, const char* headerPrefix,
                          const char* filePath, const char* transferSpec, char* resultText,
                          const ProgressReporter* progress) {
  const platform::MutexLock oneExchangeAtATime(hostlink::HostExchangeMutex);
  SettlementFileAppender file;  // declared first so that it is closed last, after the session
  std::optional<HostSessionScope> session;
  if (!OpenTransfer(hostAddress, hostPort, filePath, file, session, resultText)) return 0;
  if (!SendMessage(BuildTransferRequest(kCodeReceiveRequest, headerPrefix, 0, transferSpec))) {
    WriteResultText(resultText, kHostSendError);
    return 0;
  }

  ReceivedRecords records(file);
  for (;;) {
    switch (AwaitHostMessage()) {
      case HostMessageWait::kTimedOut:
        WriteResultText(resultText, kHostBlockTimeOut);
        return 0;
      case HostMessageWait::kFailed:
        WriteResultText(resultText, kHostBlockError);
        return 0;
      case HostMessageWait::kArrived:
        break;
    }
    const unsigned char* message = LastHostMessage();
    if (HasCode(message, kCodeHostEnd)) break;
    if (HasCode(message, kCodeReceiveRefused)) {
      WriteHostResultText(resultText, message + kReceiveErrorResultOffset);
      return 0;
    }
    if (!HasCode(message, kCodeHostBlock)) {
      WriteResultText(resultText, kHostBlockError);
      return 0;
    }
    // The block is in the file before the host hears that it has arrived.
    const std::string_view failure = records.TakeBlock(message);
    if (!failure.empty()) {
      WriteResultText(resultText, failure);
      return 0;
    }
    if (!SendMessage(BuildCountMessage(kCodeBlockReceived, headerPrefix, records.total()))) {
      WriteResultText(resultText, kHostSendError);
      return 0;
    }
    if (progress != nullptr && progress->callback != nullptr) {
      progress->callback({static_cast<int>(records.total()), -1, records.blocks()},
                         progress->context);
    }
  }

  // One flush for the whole file, before the host hears that the file has arrived: forcing
  // every block to the disk on its own would cost a disk round trip per block.
  if (!file.Flush()) {
    WriteResultText(resultText, kFileWriteError);
    return 0;
  }
  if (!SendMessage(BuildCountMessage(kCodeEndReceived, headerPrefix, records.total()))) {
    WriteResultText(resultText, kHostSendError);
    return 0;
  }
  WriteResultText(resultText, kReceiveComplete);
  return 1;
}

}  // namespace zepra::edi
