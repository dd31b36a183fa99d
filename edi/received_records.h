// The records of a file being received: each "FR12" block into the file, and the running
// total that the acknowledgements carry.
#pragma once

#include <cstdint>

#include "edi/settlement_file.h"
#include "edi/transfer_failure.h"

namespace zepra::edi {

class ReceivedRecords {
 public:
  explicit ReceivedRecords(SettlementFileAppender& file) : file_(file) {}

  // Takes in one "FR12" (1024 bytes): its record text goes to the file and its count, as
  // the host gave it, to the total. Nothing when done, else kFileTooLarge when the total
  // would pass the 999,999 that an acknowledgement can carry (the block is then not
  // written), kFileWriteError when the file did not take the block (the file is then as it
  // was before it). The total is unchanged on failure.
  [[nodiscard]] TransferFailure TakeBlock(const unsigned char* message);

  std::int64_t total() const { return total_; }

 private:
  SettlementFileAppender& file_;
  std::int64_t total_ = 0;
};

}  // namespace zepra::edi
