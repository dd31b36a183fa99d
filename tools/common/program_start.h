// What zepra-host and zepra-terminal do with their command line before they run: a mistake
// on standard error with the pointer to --help, the help text, the version line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zepra::tools {

// What the command line asks for besides running.
enum class ProgramRequest { kRun, kHelp, kVersion };

// The exit status of a command line that was not understood.
inline constexpr int kProgramUsageStatus = 2;

// The program's exit status when the command line asks for no run (`parsed` false, or help
// or version); nullopt when the program is to run.
std::optional<int> AnswerCommandLine(std::string_view program, bool parsed,
                                     ProgramRequest request, const std::string& error,
                                     const std::string& usage);

}  // namespace zepra::tools
