// Drawing transfer progress.
#include "tools/zepra_cli/progress_display.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace zepra::tools::cli {
namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressDisplay::ProgressDisplay(std::FILE* out)
    : out_(out), terminal_(isatty(fileno(out)) != 0) {
  reporter_.callback = &ProgressDisplay::OnProgress;
  reporter_.context = this;
}

ProgressDisplay::~ProgressDisplay() {
  if (terminal_ && drawn_) std::fputc('\n', out_);
}

void ProgressDisplay::OnProgress(const edi::TransferProgress& progress, void* context) {
  static_cast<ProgressDisplay*>(context)->Show(progress);
}

void ProgressDisplay::Show(const edi::TransferProgress& progress) {
  const bool known = progress.recordTotal >= 0;
  const std::string of = known ? " of " + std::to_string(progress.recordTotal) : "";
  if (!terminal_) {
    std::fprintf(out_, "progress: %d%s records, %d blocks\n", progress.recordsDone, of.c_str(),
                 progress.blocksDone);
    std::fflush(out_);
    return;
  }
  std::string bar;
  if (known) {
    const int total = progress.recordTotal > 0 ? progress.recordTotal : 1;
    const int filled = progress.recordTotal > 0
                           ? kBarWidth * std::min(progress.recordsDone, total) / total
                           : kBarWidth;
    bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] ";
  } else {
    bar = "[" + std::string(static_cast<std::size_t>(progress.blocksDone % kBarWidth), '.') +
          "#" +
          std::string(static_cast<std::size_t>(kBarWidth - 1 - progress.blocksDone % kBarWidth),
                      '.') +
          "] ";
  }
  std::fprintf(out_, "\r%s%d%s records, %d blocks ", bar.c_str(), progress.recordsDone,
               of.c_str(), progress.blocksDone);
  std::fflush(out_);
  drawn_ = true;
}

}  // namespace zepra::tools::cli
