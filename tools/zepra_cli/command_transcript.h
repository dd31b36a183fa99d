// The transcript a command writes of its own connection: --transcript FILE, in the format of
// --transcript-format (text or json), card data masked as in every transcript; and its
// capture, --pcap FILE (masked as the transcript unless the command shows card data).
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tools/common/capture_file.h"
#include "tools/common/transcript.h"
#include "tools/zepra_cli/cli_arguments.h"

namespace zepra::tools::cli {

class CommandTranscript {
 public:
  CommandTranscript() = default;
  ~CommandTranscript();
  CommandTranscript(const CommandTranscript&) = delete;
  CommandTranscript& operator=(const CommandTranscript&) = delete;

  // Opens FILE for appending when the options name one, and the capture's file. False
  // with `error` set when a file cannot be written or the format is unknown.
  bool Open(const Arguments& arguments, std::string& error);
  // The transcript, or nullptr when none was asked for.
  Transcript* get() { return transcript_ ? &*transcript_ : nullptr; }
  // The capture, or nullptr when none was asked for.
  CaptureFile* capture() { return capture_.get(); }

 private:
  std::FILE* file_ = nullptr;
  std::optional<Transcript> transcript_;
  std::unique_ptr<CaptureFile> capture_;
};

}  // namespace zepra::tools::cli
