// Opening a command's transcript.
#include "tools/zepra_cli/command_transcript.h"

namespace zepra::tools::cli {

// Checks the transcript options, opens the file and builds the transcript on a handle this object
// owns. The destructor drops the transcript before closing the file, so the transcript never
// outlives its handle.
CommandTranscript::~CommandTranscript() {
  transcript_.reset();
  if (file_ != nullptr) std::fclose(file_);
}

bool CommandTranscript::Open(const Arguments& arguments, std::string& error) {
  TranscriptFormat format = TranscriptFormat::kText;
  const auto formatName = arguments.Value("transcript-format");
  // Checked before the file is opened, so an unknown format creates no file.
  if (formatName && !ParseTranscriptFormat(*formatName, format)) {
    error = BadValue(*formatName, "--transcript-format", "text or json");
    return false;
  }
  const auto path = arguments.Value("transcript");
  if (!path) return true;
  file_ = std::fopen(path->c_str(), "ab");
  if (file_ == nullptr) {
    error = "bad value \"" + *path + "\" for --transcript: cannot write that file";
    return false;
  }
  transcript_.emplace(file_, KoreanCode::kCp949, format);
  return true;
}

}  // namespace zepra::tools::cli
