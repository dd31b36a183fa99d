// Opening a command's transcript.
#include "tools/zepra_cli/command_transcript.h"

#include <cstdio>

#include "tools/common/version.h"
#include "tools/zepra_cli/cli_output.h"

namespace zepra::tools::cli {

CommandTranscript::~CommandTranscript() {
  if (transcript_ && transcript_->lost() > 0) {
    std::fprintf(stderr, "zepra: %lu transcript entries were lost\n", transcript_->lost());
  }
  if (capture_ && capture_->lost() > 0) {
    std::fprintf(stderr, "zepra: %lu packets of the capture were lost\n", capture_->lost());
  }
  transcript_.reset();
  if (file_ != nullptr) std::fclose(file_);
}

bool CommandTranscript::Open(const Arguments& arguments, std::string& error) {
  TranscriptFormat format = TranscriptFormat::kText;
  const auto formatName = arguments.Value("transcript-format");
  if (formatName && !ParseTranscriptFormat(*formatName, format)) {
    error = BadValue(*formatName, "--transcript-format", "text or json");
    return false;
  }
  const auto capturePath = arguments.Value("pcap");
  const auto path = arguments.Value("transcript");
  std::string why;
  if (capturePath) {
    if (path && *path == *capturePath) {
      error = "--pcap names the transcript's file";
      return false;
    }
    capture_ =
        CaptureFile::Open(*capturePath, CaptureLink::kEthernet, VersionText("zepra"), why);
    if (!capture_) {
      error = "bad value " + QuotedInError(*capturePath) +
              " for --pcap: cannot write that file (" + why + ")";
      return false;
    }
  }
  if (!path) return true;
  file_ = OpenTranscriptOutput(*path, why);
  if (file_ == nullptr) {
    error = "bad value " + QuotedInError(*path) +
            " for --transcript: cannot write that file (" + why + ")";
    return false;
  }
  transcript_.emplace(file_, KoreanCode::kCp949, format);
  return true;
}

}  // namespace zepra::tools::cli
