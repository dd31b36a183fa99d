// The transcript a command writes of its own connection: --transcript FILE, in the format of
// --transcript-format (text or json), card data masked as in every transcript.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "tools/common/transcript.h"
#include "tools/zepra_cli/cli_arguments.h"

namespace zepra::tools::cli {

class CommandTranscript {
 public:
  CommandTranscript() = default;
  ~CommandTranscript();
  CommandTranscript(const CommandTranscript&) = delete;
  CommandTranscript& operator=(const CommandTranscript&) = delete;

  // Opens FILE for appending when the options name one. False with `error` set when the
  // file cannot be written or the format is unknown.
  bool Open(const Arguments& arguments, std::string& error);
  // The transcript, or nullptr when none was asked for.
  Transcript* get() { return transcript_ ? &*transcript_ : nullptr; }

 private:
  std::FILE* file_ = nullptr;
  std::optional<Transcript> transcript_;
};

}  // namespace zepra::tools::cli
