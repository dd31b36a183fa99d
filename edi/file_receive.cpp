// Receiving a settlement file: the conversation "FR01", ("FR12" / "FR02")..., "FR13" / "FR03".
#include "edi/file_receive.h"

#include "edi/edi_message.h"
#include "edi/edi_texts.h"
#include "edi/received_records.h"
#include "edi/result_text.h"
#include "edi/settlement_file.h"
#include "edi/settlement_session.h"

namespace zepra::edi {
namespace {

using hostlink::HostExchange;

// The host's blocks, each into the file and then acknowledged, until its "FR13".
TransferFailure ReceiveBlocks(HostExchange& exchange, ReceivedRecords& records,
                              const char* headerPrefix, const ProgressReporter* progress) {
  for (;;) {
    if (auto failure = AwaitHostMessage(exchange, kHostBlockTimeOut, kHostBlockError)) {
      return failure;
    }
    const unsigned char* message = HostMessage();
    if (HasCode(message, kCodeHostEnd)) return std::nullopt;
    if (HasCode(message, kCodeReceiveRefused)) {
      return ResultCodeText(message + kReceiveErrorResultOffset);
    }
    if (!HasCode(message, kCodeHostBlock)) return kHostBlockError;
    // The block is in the file before the host hears that it has arrived.
    if (auto failure = records.TakeBlock(message)) return failure;
    if (auto failure = SendMessage(
            exchange, BuildCountMessage(kCodeBlockReceived, headerPrefix, records.total()))) {
      return failure;
    }
    if (progress != nullptr && progress->callback != nullptr) {
      progress->callback({static_cast<int>(records.total()), -1, records.blocks()},
                         progress->context);
    }
  }
}

// One flush for the whole file, before the host hears that the file has arrived: forcing
// every block to the disk on its own would cost a disk round trip per block.
TransferFailure AcknowledgeEnd(HostExchange& exchange, SettlementFileAppender& file,
                               const char* headerPrefix, std::int64_t recordTotal) {
  if (!file.Flush()) return kFileWriteError;
  return SendMessage(exchange, BuildCountMessage(kCodeEndReceived, headerPrefix, recordTotal));
}

}  // namespace

bool ReceiveSettlementFile(hostlink::HostLink link, const char* hostAddress, int hostPort,
                           const char* headerPrefix, const char* filePath,
                           const char* transferSpec, char* resultText,
                           const ProgressReporter* progress) {
  const platform::MutexLock oneExchangeAtATime(hostlink::HostExchangeMutex);
  SettlementFileAppender file;  // declared first so that it is closed last, after the session
  HostExchange exchange(link, hostlink::SessionMessages::kSettlement);
  ReceivedRecords records(file);
  DetailedText detail;
  TransferFailure failure =
      OpenTransfer(exchange, hostAddress, hostPort, filePath, file, detail);
  if (!failure) {
    failure = SendMessage(
        exchange, BuildTransferRequest(kCodeReceiveRequest, headerPrefix, 0, transferSpec));
  }
  if (!failure) failure = ReceiveBlocks(exchange, records, headerPrefix, progress);
  if (!failure) failure = AcknowledgeEnd(exchange, file, headerPrefix, records.total());
  // Written while the session is still open, so the trace shows it before the end.
  WriteResultText(resultText, failure.value_or(kReceiveComplete));
  return !failure;
}

}  // namespace zepra::edi
