// The answers of a program to a command line that asks for no run.
#include "tools/common/program_start.h"

#include <cstdio>

#include "tools/common/version.h"
#include "trace/card_masking.h"

namespace zepra::tools {

std::optional<int> AnswerCommandLine(std::string_view program, bool parsed,
                                     ProgramRequest request, const std::string& error,
                                     const std::string& usage) {
  const std::string name(program);
  if (!parsed) {
    // Card data in what was typed is masked here as well, whoever built the text.
    std::fprintf(stderr, "%s: %s\n(%s --help shows the options)\n", name.c_str(),
                 trace::MaskCardData(error).c_str(), name.c_str());
    return kProgramUsageStatus;
  }
  if (request == ProgramRequest::kHelp) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  if (request == ProgramRequest::kVersion) {
    std::printf("%s\n", VersionText(program).c_str());
    return 0;
  }
  return std::nullopt;
}

}  // namespace zepra::tools
