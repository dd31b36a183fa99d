// What zepra-host and zepra-terminal do with their command line before they run: a mistake
// on standard error with the pointer to --help, the help text, the version line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/command_line.h"

namespace zepra::tools {

// The exit status of a command line that was not understood.
inline constexpr int kProgramUsageStatus = 2;

// The program's exit status when the command line asks for no run (`parsed` false, or help
// or version); nullopt when the program is to run.
std::optional<int> AnswerCommandLine(std::string_view program, bool parsed,
                                     ProgramRequest request, const std::string& error,
                                     const std::string& usage);

// Reads the arguments of `main` with `parse` into `options`; the exit status when the
// program is not to run (as AnswerCommandLine), nullopt when it is.
template <typename Options>
std::optional<int> StartProgram(std::string_view program, int argc, char** argv,
                                bool (*parse)(const std::vector<std::string>&, Options&,
                                              ProgramRequest&, std::string&),
                                const std::string& usage, Options& options) {
  ProgramRequest request = ProgramRequest::kRun;
  std::string error;
  const bool parsed =
      parse(std::vector<std::string>(argv + 1, argv + argc), options, request, error);
  return AnswerCommandLine(program, parsed, request, error, usage);
}

}  // namespace zepra::tools
