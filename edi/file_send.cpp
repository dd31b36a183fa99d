// Sending a settlement file: the conversation "FT01", ("FT02" / "FT12")..., "FT03" / "FT13".
#include "edi/file_send.h"

#include <algorithm>
#include <array>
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

enum class GoAhead { kGiven, kRefused };

// Awaits the host's "FT12". Anything else ends the transfer with its text.
GoAhead AwaitGoAhead(char* resultText) {
  switch (AwaitHostMessage()) {
    case HostMessageWait::kTimedOut:
      WriteResultText(resultText, kGoAheadTimeOut);
      return GoAhead::kRefused;
    case HostMessageWait::kFailed:
      WriteResultText(resultText, kGoAheadError);
      return GoAhead::kRefused;
    case HostMessageWait::kArrived:
      break;
  }
  const unsigned char* message = LastHostMessage();
  if (HasCode(message, kCodeGoAhead)) return GoAhead::kGiven;
  if (HasCode(message, kCodeSendRefused)) {
    WriteHostResultText(resultText, message + kSendErrorResultOffset);
  } else {
    WriteResultText(resultText, kGoAheadError);
  }
  return GoAhead::kRefused;
}

}  // namespace

int SendSettlementFile(const char* hostAddress, int hostPort, const char* headerPrefix,
                       const char* filePath, const char* transferSpec, char* resultText,
                       const ProgressReporter* progress) {
  const platform::MutexLock oneExchangeAtATime(hostlink::HostExchangeMutex);
  SettlementFileReader file;  // declared first so that it is closed last, after the session
  std::optional<HostSessionScope> session;
  if (!OpenTransfer(hostAddress, hostPort, filePath, file, session, resultText)) return 0;
  std::int64_t recordTotal = 0;
  if (!file.CountRecords(&recordTotal)) {
    WriteResultText(resultText, kFileReadError);
    return 0;
  }
  if (recordTotal > kLargestCount) {  // its counts would not fit their six digits
    WriteResultText(resultText, kFileTooLarge);
    return 0;
  }
  // Every line is checked before the host hears of the file: a file that is no sequence of
  // 152-byte lines would otherwise go out garbled and be taken as sent.
  std::int64_t badLine = 0;
  switch (file.CheckLines(&badLine)) {
    case LineCheck::kWellFormed:
      break;
    case LineCheck::kMalformed:
      WriteFileFormatError(resultText, badLine);
      return 0;
    case LineCheck::kUnreadable:
      WriteResultText(resultText, kFileReadError);
      return 0;
  }
  if (!SendMessage(
          BuildTransferRequest(kCodeSendRequest, headerPrefix, recordTotal, transferSpec))) {
    WriteResultText(resultText, kHostSendError);
    return 0;
  }

  // A file of at most six records goes in one block; a larger one six records at a time
  // until a block holds fewer, which is empty when the total is a multiple of six.
  std::int64_t recordsSent = 0;
  int blocksSent = 0;
  bool lastBlockSent = false;
  for (;;) {
    if (AwaitGoAhead(resultText) != GoAhead::kGiven) return 0;
    if (lastBlockSent) break;
    const int blockRecords =
        static_cast<int>(std::min<std::int64_t>(kRecordsPerBlock, recordTotal - recordsSent));
    lastBlockSent = recordTotal <= kRecordsPerBlock || blockRecords < kRecordsPerBlock;
    std::array<EdiRecord, kRecordsPerBlock> records{};
    for (int i = 0; i < blockRecords; ++i) {
      if (!file.ReadRecord(recordsSent + i, &records[i])) {
        WriteResultText(resultText, kFileReadError);
        return 0;
      }
    }
    if (!SendMessage(BuildDataBlock(headerPrefix, recordsSent, records.data(), blockRecords))) {
      WriteResultText(resultText, kHostSendError);
      return 0;
    }
    recordsSent += blockRecords;
    ++blocksSent;
    if (progress != nullptr && progress->callback != nullptr) {
      progress->callback(
          {static_cast<int>(recordsSent), static_cast<int>(recordTotal), blocksSent},
          progress->context);
    }
  }

  if (!SendMessage(BuildCountMessage(kCodeSendEnd, headerPrefix, recordTotal))) {
    WriteResultText(resultText, kHostSendError);
    return 0;
  }
  switch (AwaitHostMessage()) {
    case HostMessageWait::kTimedOut:
      WriteResultText(resultText, kSendDoneTimeOut);
      return 0;
    case HostMessageWait::kFailed:
      WriteResultText(resultText, kSendDoneError);
      return 0;
    case HostMessageWait::kArrived:
      break;
  }
  // An "FT09" here is no answer to the end either.
  if (!HasCode(LastHostMessage(), kCodeSendDone)) {
    WriteResultText(resultText, kSendDoneError);
    return 0;
  }
  WriteResultText(resultText, kSendComplete);
  return 1;
}

}  // namespace zepra::edi
