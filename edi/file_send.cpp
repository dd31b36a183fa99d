// Sending a settlement file: the conversation "FT01", ("FT02" / "FT12")..., "FT03" / "FT13".
#include <algorithm>
#include <array>
#include <cstdint>

#include "edi/edi_message.h"
#include "edi/settlement_file.h"
#include "edi/settlement_session.h"
#include "edi/settlement_transfers.h"
#include "edi/transfer_failure.h"

namespace zepra::edi {
namespace {

using hostlink::HostExchange;
using enum TransferError;

// What every step of the conversation needs.
struct Sending {
  HostExchange& exchange;
  SettlementFileReader& file;
  const char* headerPrefix;
  std::int64_t recordTotal = 0;
};

// Awaits the host's "FT12": nothing when it came, else the text that ends the transfer.
TransferFailure AwaitGoAhead(HostExchange& exchange) {
  if (auto failure = AwaitHostMessage(exchange, kGoAheadTimeOut, kGoAheadError)) {
    return failure;
  }
  const std::span<const unsigned char> message = LastHostMessage(exchange);
  if (HasCode(message.data(), kCodeGoAhead)) return std::nullopt;
  if (HasCode(message.data(), kCodeSendRefused)) {
    return HostRefusal(message.subspan(kSendErrorResultOffset).data());
  }
  return kGoAheadError;
}

// Counts the file's records and checks every line before the host hears of the file: a
// file that is no sequence of 152-byte lines would otherwise go out garbled and be taken
// as sent.
TransferFailure CheckFile(Sending& sending) {
  if (!sending.file.CountRecords(&sending.recordTotal)) return kFileReadError;
  if (sending.recordTotal > kLargestCount) return kFileTooLarge;  // counts have six digits
  std::int64_t badLine = 0;
  switch (sending.file.CheckLines(&badLine)) {
    case LineCheck::kWellFormed:
      return std::nullopt;
    case LineCheck::kMalformed:
      return FileFormatFault(badLine);
    case LineCheck::kUnreadable:
      break;
  }
  return kFileReadError;
}

// One "FT02" of `count` records from record `first` on.
TransferFailure SendDataBlock(Sending& sending, std::int64_t first, int count) {
  std::array<EdiRecord, kRecordsPerBlock> records{};
  for (int i = 0; i < count; ++i) {
    if (!sending.file.ReadRecord(first + i, &records[static_cast<std::size_t>(i)])) {
      return kFileReadError;
    }
  }
  return SendWholeMessage(
      sending.exchange,
      BuildDataBlock(sending.headerPrefix, first,
                     std::span(records).first(static_cast<std::size_t>(count))));
}

// The data blocks, each after the host's go-ahead, and the go-ahead after the last. A file
// of at most six records goes in one block; a larger one six records at a time until a
// block holds fewer, which is empty when the total is a multiple of six.
TransferFailure SendBlocks(Sending& sending) {
  const std::int64_t total = sending.recordTotal;
  std::int64_t recordsSent = 0;
  for (bool lastBlockSent = false; !lastBlockSent;) {
    if (auto failure = AwaitGoAhead(sending.exchange)) return failure;
    const auto count =
        static_cast<int>(std::min<std::int64_t>(kRecordsPerBlock, total - recordsSent));
    lastBlockSent = total <= kRecordsPerBlock || count < kRecordsPerBlock;
    if (auto failure = SendDataBlock(sending, recordsSent, count)) return failure;
    recordsSent += count;
  }
  return AwaitGoAhead(sending.exchange);
}

// "FT03", answered by "FT13" (an "FT09" here is no answer to the end either).
TransferFailure SendEnd(Sending& sending) {
  if (auto failure = SendWholeMessage(
          sending.exchange,
          BuildCountMessage(kCodeSendEnd, sending.headerPrefix, sending.recordTotal))) {
    return failure;
  }
  if (auto failure = AwaitHostMessage(sending.exchange, kSendDoneTimeOut, kSendDoneError)) {
    return failure;
  }
  if (!HasCode(LastHostMessage(sending.exchange).data(), kCodeSendDone)) return kSendDoneError;
  return std::nullopt;
}

}  // namespace

TransferFailure SendSettlementFile(const SettlementLink& link, const TransferRequest& request,
                                   TransferEndListener& ended) {
  SettlementFileReader file(link.files);
  auto conversation = [&](HostExchange& exchange,
                          SettlementFileReader& opened) -> TransferFailure {
    Sending sending{exchange, opened, request.headerPrefix};
    if (auto failure = CheckFile(sending)) return failure;
    if (auto failure = SendWholeMessage(
            exchange, BuildTransferRequest(kCodeSendRequest, request.headerPrefix,
                                           sending.recordTotal, request.transferSpec))) {
      return failure;
    }
    if (auto failure = SendBlocks(sending)) return failure;
    return SendEnd(sending);
  };
  return RunTransfer(link, file, request, ended, conversation);
}

}  // namespace zepra::edi
