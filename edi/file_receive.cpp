// Receiving a settlement file: the conversation "FR01", ("FR12" / "FR02")..., "FR13" / "FR03".
#include "edi/edi_message.h"
#include "edi/received_records.h"
#include "edi/settlement_file.h"
#include "edi/settlement_session.h"
#include "edi/settlement_transfers.h"
#include "edi/transfer_failure.h"

namespace zepra::edi {
namespace {

using hostlink::HostExchange;
using enum TransferError;

// The host's blocks, each into the file and then acknowledged, until its "FR13".
TransferFailure ReceiveBlocks(HostExchange& exchange, ReceivedRecords& records,
                              const char* headerPrefix) {
  for (;;) {
    if (auto failure = AwaitHostMessage(exchange, kHostBlockTimeOut, kHostBlockError)) {
      return failure;
    }
    const std::span<const unsigned char> message = LastHostMessage(exchange);
    if (HasCode(message.data(), kCodeHostEnd)) return std::nullopt;
    if (HasCode(message.data(), kCodeReceiveRefused)) {
      return HostRefusal(message.subspan(kReceiveErrorResultOffset).data());
    }
    if (!HasCode(message.data(), kCodeHostBlock)) return kHostBlockError;
    // The block is in the file before the host hears that it has arrived.
    if (auto failure = records.TakeBlock(message.data())) return failure;
    if (auto failure = SendWholeMessage(
            exchange, BuildCountMessage(kCodeBlockReceived, headerPrefix, records.total()))) {
      return failure;
    }
  }
}

// One flush for the whole file, before the host hears that the file has arrived: forcing
// every block to the disk on its own would cost a disk round trip per block.
TransferFailure AcknowledgeEnd(HostExchange& exchange, SettlementFileAppender& file,
                               const char* headerPrefix, std::int64_t recordTotal) {
  if (!file.Flush()) return kFileWriteError;
  return SendWholeMessage(exchange,
                          BuildCountMessage(kCodeEndReceived, headerPrefix, recordTotal));
}

}  // namespace

TransferFailure ReceiveSettlementFile(const SettlementLink& link,
                                      const TransferRequest& request,
                                      TransferEndListener& ended) {
  SettlementFileAppender file(link.files, link.host.clock);
  auto conversation = [&](HostExchange& exchange,
                          SettlementFileAppender& opened) -> TransferFailure {
    if (auto failure = SendWholeMessage(
            exchange, BuildTransferRequest(kCodeReceiveRequest, request.headerPrefix, 0,
                                           request.transferSpec))) {
      return failure;
    }
    ReceivedRecords records(opened);
    if (auto failure = ReceiveBlocks(exchange, records, request.headerPrefix)) return failure;
    return AcknowledgeEnd(exchange, opened, request.headerPrefix, records.total());
  };
  return RunTransfer(link, file, request, ended, conversation);
}

}  // namespace zepra::edi
