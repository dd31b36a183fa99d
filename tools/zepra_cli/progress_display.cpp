// Counting and drawing transfer progress.
#include "tools/zepra_cli/progress_display.h"

#include <algorithm>
#include <string>

#include "tools/common/settlement_wire.h"
#include "tools/zepra_cli/system_text.h"

namespace zepra::tools::cli {
namespace {

// Cells between the brackets, the same for both kinds of bar.
constexpr int kBarWidth = 30;

}  // namespace

std::optional<TransferProgress> TransferCounter::Count(Direction direction,
                                                       const SplitMessage& message) {
  const std::string_view bytes = message.bytes;
  // Other lengths are not settlement messages. The check also makes the fixed offsets below lie
  // inside the message.
  if (bytes.size() != kSettlementMessageLength) return std::nullopt;
  const std::string_view code = CodeOf(bytes);
  const bool fromLibrary = direction == Direction::kFromLibrary;
  // Sets the total but reports nothing, so the first display comes with the first block. A
  // receiving transfer has no FT01 and keeps -1.
  if (fromLibrary && code == "FT01") {
    progress_.recordTotal = LeadingNumber(bytes.substr(kCountOffset, kCountWidth));
    return std::nullopt;
  }
  if ((fromLibrary && code == "FT02") || (!fromLibrary && code == "FR12")) {
    progress_.recordsDone += LeadingNumber(bytes.substr(kBlockCountOffset, kBlockCountWidth));
    ++progress_.blocksDone;
    return progress_;
  }
  return std::nullopt;
}

ProgressDisplay::ProgressDisplay(std::FILE* out) : out_(out), terminal_(IsTerminal(out)) {}

ProgressDisplay::~ProgressDisplay() { End(); }

// Clearing drawn_ makes a second call do nothing, so the destructor can follow an explicit End.
void ProgressDisplay::End() {
  if (terminal_ && drawn_) std::fputc('\n', out_);
  drawn_ = false;
}

void ProgressDisplay::Show(const TransferProgress& progress) {
  const bool known = progress.recordTotal >= 0;
  const std::string of = known ? " of " + std::to_string(progress.recordTotal) : "";
  if (!terminal_) {
    std::fprintf(out_, "progress: %d%s records, %d blocks\n", progress.recordsDone, of.c_str(),
                 progress.blocksDone);
    std::fflush(out_);
    return;
  }
  // Built by appending: gcc 12 at -O3 warns falsely on "[" + string.
  std::string bar(1, '[');
  if (known) {
    // 45 of 60 records give 30 * 45 / 60 = 22 marks and 8 dots. min() stops the bar at 30 when
    // more records arrive than announced; a total of 0 shows a full bar and avoids dividing by
    // zero.
    const int total = progress.recordTotal > 0 ? progress.recordTotal : 1;
    const int filled = progress.recordTotal > 0
                           ? kBarWidth * std::min(progress.recordsDone, total) / total
                           : kBarWidth;
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  } else {
    // Without a total one mark moves a cell per block and wraps: block 31 gives 1, so one dot, the
    // mark and 28 dots.
    const int at = progress.blocksDone % kBarWidth;
    bar.append(static_cast<std::size_t>(at), '.').append(1, '#');
    bar.append(static_cast<std::size_t>(kBarWidth - 1 - at), '.');
  }
  bar.append("] ");
  std::fprintf(out_, "\r%s%d%s records, %d blocks ", bar.c_str(), progress.recordsDone,
               of.c_str(), progress.blocksDone);
  // The line has no newline, so without the flush it could stay in the buffer.
  std::fflush(out_);
  drawn_ = true;
}

}  // namespace zepra::tools::cli
