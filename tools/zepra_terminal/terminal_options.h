// Command line of zepra-terminal: the line, the replies, the faults, the transcript.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/common/program_start.h"
#include "tools/common/transcript.h"
#include "tools/zepra_terminal/terminal_simulator.h"

namespace zepra::tools::terminal {

struct TerminalOptions {
  std::string device;     // simulate on this serial device instead of a pseudo-terminal
  std::string tapDevice;  // relay between a new pseudo-terminal and this real device
  int baud = 9600;
  TerminalScript script;
  std::string pathFile;
  std::string transcriptPath;  // "" : standard output
  TranscriptFormat transcriptFormat = TranscriptFormat::kText;
  std::string capturePath;    // --pcap: the tap's messages as a capture
  bool showCardData = false;  // the capture's bytes as they crossed, unmasked
};

using TerminalRequest = ProgramRequest;

// Parses the arguments (without the program name). False with `error` set on a mistake.
bool ParseTerminalArguments(const std::vector<std::string>& arguments, TerminalOptions& options,
                            TerminalRequest& request, std::string& error);

// Applies one fault or reply setting by name ("nak", "no-etx"...) with its value (empty for
// flags); false with `error` naming the expected form.
bool ApplyTerminalSetting(TerminalScript& script, std::string_view name, std::string_view value,
                          std::string& error);

// A script of replies (one per line; "#" starts a comment line) and a scenario ("setting
// value" lines) from their text; `name` names the scenario in errors. The files are
// regular files of at most kLongestSettingsFile bytes.
void ParseReplies(std::string_view text, std::vector<std::string>& replies);
bool ParseTerminalScenario(std::string_view text, const std::string& name,
                           TerminalScript& script, std::string& error);

std::string TerminalUsage();

}  // namespace zepra::tools::terminal
