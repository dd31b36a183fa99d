// Progress of a file transfer on the terminal: a bar that redraws itself on a terminal,
// one plain line per block otherwise; counted from the messages the command's tap sees.
#pragma once

#include <cstdio>
#include <optional>

#include "tools/common/message_split.h"

namespace zepra::tools::cli {

struct TransferProgress {
  int recordsDone = 0;
  int recordTotal = -1;  // -1 when unknown (receiving)
  int blocksDone = 0;
};

// Counts a settlement conversation: the total of "FT01", the records of each "FT02" the
// library sends and of each "FR12" the host sends.
class TransferCounter {
 public:
  // The progress after `message`, when it was a data block.
  std::optional<TransferProgress> Count(Direction direction, const SplitMessage& message);

 private:
  TransferProgress progress_;
};

class ProgressDisplay {
 public:
  // Writes to `out`; draws a bar when `out` is a terminal.
  explicit ProgressDisplay(std::FILE* out);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void Show(const TransferProgress& progress);
  // Ends a bar's line (once; the destructor does it too).
  void End();

 private:
  std::FILE* out_;
  bool terminal_;
  bool drawn_ = false;
};

}  // namespace zepra::tools::cli
