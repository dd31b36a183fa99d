// The records of a file being received: each block into the file, counted.
#include "edi/received_records.h"

#include <algorithm>

#include "edi/edi_message.h"

namespace zepra::edi {
namespace {

// The record text of an "FR12" that goes into the file: the first 151 bytes for each
// record counted (at least 0), the whole area from six records on, and never past the
// first NUL.
std::span<const unsigned char> BlockText(const unsigned char* recordArea, int recordCount) {
  const int limit =
      recordCount >= kRecordsPerBlock ? kRecordAreaSize : recordCount * kBlockRecordLength;
  const unsigned char* end = std::find(recordArea, recordArea + limit, 0);
  return {recordArea, end};
}

}  // namespace

TransferFailure ReceivedRecords::TakeBlock(const unsigned char* message) {
  // A negative count has no meaning: it counts as 0, so nothing is written and nothing added.
  const int recordCount = std::max(BlockCountOf(message), 0);
  // Refused before anything is written: the file keeps only what has been acknowledged.
  if (total_ + recordCount > kLargestCount) return TransferError::kFileTooLarge;
  const unsigned char* recordArea = message + kRecordAreaOffset;
  if (!file_.AppendText(BlockText(recordArea, recordCount))) {
    return TransferError::kFileWriteError;
  }
  total_ += recordCount;
  return std::nullopt;
}

}  // namespace zepra::edi
