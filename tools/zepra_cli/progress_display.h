// Progress of a file transfer on the terminal: a bar that redraws itself on a terminal,
// one plain line per block otherwise.
#pragma once

#include <cstdio>

#include "edi/transfer_progress.h"

namespace zepra::tools::cli {

class ProgressDisplay {
 public:
  // Writes to `out`; draws a bar when `out` is a terminal.
  explicit ProgressDisplay(std::FILE* out);
  ~ProgressDisplay();

  // The reporter to hand to the library; valid while this object lives.
  const edi::ProgressReporter* reporter() const { return &reporter_; }

  void Show(const edi::TransferProgress& progress);

 private:
  static void OnProgress(const edi::TransferProgress& progress, void* context);

  std::FILE* out_;
  bool terminal_;
  bool drawn_ = false;
  edi::ProgressReporter reporter_;
};

}  // namespace zepra::tools::cli
