// zepra: the command-line tool over the ZEPRA library, one subcommand per job.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zepra_cli/commands.h"

namespace {

using zepra::tools::cli::Command;

const Command* const kCommands[] = {
    &zepra::tools::cli::kApproveCommand,  &zepra::tools::cli::kFramedCommand,
    &zepra::tools::cli::kSendFileCommand, &zepra::tools::cli::kReceiveFileCommand,
    &zepra::tools::cli::kPingCommand,     &zepra::tools::cli::kCrcCommand,
    &zepra::tools::cli::kLrcCommand,      &zepra::tools::cli::kHangulCommand,
    &zepra::tools::cli::kCardCommand,     &zepra::tools::cli::kSerialCommand,
};

void PrintUsage(std::FILE* out) {
  std::fputs("usage: zepra COMMAND [options]   (zepra COMMAND --help for each)\n\n", out);
  for (const Command* command : kCommands) {
    std::fprintf(out, "  %-13s %s\n", command->name, command->summary);
  }
  std::fputs(
      "\nExit status: 0 on success, 1 when the library reports a failure, 2 when the\n"
      "command line is not understood.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return zepra::tools::cli::kMisuse;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return zepra::tools::cli::kSuccess;
  }
  for (const Command* command : kCommands) {
    if (name == command->name)
      return command->run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "zepra: unknown command \"%s\"\n", name.c_str());
  PrintUsage(stderr);
  return zepra::tools::cli::kMisuse;
}
