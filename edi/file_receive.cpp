// Receiving a settlement file: the conversation "FR01", ("FR12" / "FR02")..., "FR13" / "FR03".
#include "edi/file_receive.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "edi/edi_message.h"
#include "edi/edi_texts.h"
#include "edi/host_messages.h"
#include "edi/result_text.h"
#include "edi/settlement_file.h"
#include "edi/transfer_setup.h"
#include "hostlink/host_session.h"

namespace zepra::edi {
namespace {

// The record text of an "FR12" that goes into the file: the first 151 bytes for each
// record counted, the whole area from six records on, and never past the first NUL. A
// negative count has no meaning: it counts as 0, so nothing is written and nothing added.
int BlockTextLength(const unsigned char* recordArea, int recordCount) {
  const int limit = recordCount >= kRecordsPerBlock
                        ? kRecordAreaSize
                        : std::max(recordCount, 0) * kBlockRecordLength;
  return static_cast<int>(std::find(recordArea, recordArea + limit, 0) - recordArea);
}

}  // namespace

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

  std::int64_t recordsReceived = 0;
  int blocksReceived = 0;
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

    const int recordCount = std::max(BlockCountOf(message), 0);
    const unsigned char* recordArea = message + kRecordAreaOffset;
    // The block is kept before the host hears that it has arrived.
    if (!file.AppendText(recordArea, BlockTextLength(recordArea, recordCount))) {
      WriteResultText(resultText, kFileWriteError);
      return 0;
    }
    recordsReceived += recordCount;  // the count as the host gave it, also above six
    ++blocksReceived;
    if (!SendMessage(BuildCountMessage(kCodeBlockReceived, headerPrefix, recordsReceived))) {
      WriteResultText(resultText, kHostSendError);
      return 0;
    }
    if (progress != nullptr && progress->callback != nullptr) {
      progress->callback({static_cast<int>(std::min<std::int64_t>(recordsReceived, INT32_MAX)),
                          -1, blocksReceived},
                         progress->context);
    }
  }

  if (!SendMessage(BuildCountMessage(kCodeEndReceived, headerPrefix, recordsReceived))) {
    WriteResultText(resultText, kHostSendError);
    return 0;
  }
  WriteResultText(resultText, kReceiveComplete);
  return 1;
}

}  // namespace zepra::edi
