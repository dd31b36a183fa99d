// zepra: the command-line tool over the ZEPRA library, one subcommand per job.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/common/version.h"
#include "tools/zepra_cli/commands.h"
#include "tools/zepra_cli/system_text.h"
#include "trace/card_masking.h"

namespace {

using zepra::tools::cli::Command;

// The one list behind the help texts and the lookup in Run: a command missing here cannot be
// reached, and the order is the order of the listing. Only addresses are stored, so the table does
// not depend on the other files' objects being initialized first.
const Command* const kCommands[] = {
    &zepra::tools::cli::kApproveCommand,  &zepra::tools::cli::kFramedCommand,
    &zepra::tools::cli::kSendFileCommand, &zepra::tools::cli::kReceiveFileCommand,
    &zepra::tools::cli::kPingCommand,     &zepra::tools::cli::kCrcCommand,
    &zepra::tools::cli::kLrcCommand,      &zepra::tools::cli::kHangulCommand,
    &zepra::tools::cli::kCardCommand,     &zepra::tools::cli::kSerialCommand,
    &zepra::tools::cli::kDoctorCommand,
};

// The caller picks the stream: standard output when help was asked for, standard error when the
// command line was wrong, so that piped output stays free of it.
void PrintUsage(std::FILE* out) {
  std::fputs(
      "Usage: zepra COMMAND [options]   (zepra COMMAND --help for each)\n"
      "Calls the functions of the ZEPRA library from the command line.\n\n"
      "Commands:\n",
      out);
  for (const Command* command : kCommands) {
    // Names are padded to 13 columns: "approve" gets six spaces and the separating one. A longer
    // name would push its summary out of line.
    std::fprintf(out, "  %-13s %s\n", command->name, command->summary);
  }
  std::fputs(
      "\nOptions:\n"
      "  --help        this text (--help-all: with every command's options)\n"
      "  --version     the version of this build\n\n"
      "Exit status:\n"
      "  0   complete (for a host exchange: the host's answer is in the buffer)\n"
      "  1   not sent: safe to retry; and every failure of crc, lrc, hangul, card, ping\n"
      "      and serial\n"
      "  2   outcome unknown: the request went out and no complete answer came back;\n"
      "      reverse or inquire\n"
      "  64  the command line was not understood\n"
      "  70  an internal error of the tool\n\n"
      "Every function, result and text: the integration guide and the function reference\n"
      "(share/doc/zepra/ on Linux, package libzepra-dev; docs/ of the Windows zip).\n",
      out);
}

// Turns the first word into an action and returns the exit status. The general options count only
// in that first place; in "approve --help" the option goes to the command.
int Run(const std::vector<std::string>& arguments) {
  using namespace zepra::tools::cli;
  if (arguments.empty()) {
    PrintUsage(stderr);
    return kUsage;
  }
  const std::string& name = arguments[0];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return kComplete;
  }
  if (name == "--help-all") {
    PrintUsage(stdout);
    for (const Command* command : kCommands) std::printf("\n%s", command->usage);
    return kComplete;
  }
  if (name == "--version") {
    std::printf("%s\n", zepra::tools::VersionText("zepra").c_str());
    return kComplete;
  }
  for (const Command* command : kCommands) {
    if (name == command->name) {
      // The command's own name is dropped, so its words start with the first option or operand.
      // Adding 1 to begin() is valid because the empty list was handled above.
      return command->run(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    }
  }
  // The unknown word may be a card number typed in the wrong place, so it is masked before it is
  // echoed.
  std::fprintf(stderr, "zepra: unknown command \"%s\"\n",
               zepra::trace::MaskCardData(name).c_str());
  PrintUsage(stderr);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  zepra::tools::cli::PrepareConsole();
  try {
    return Run(zepra::tools::cli::CommandArguments(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zepra: internal error: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "zepra: internal error\n");
  }
  // Reached only after an exception. The separate status keeps an internal error apart from 1 and
  // 2, which tell the caller whether a request may have gone out.
  return zepra::tools::cli::kInternal;
}
