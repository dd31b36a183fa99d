// Arguments of one zepra subcommand: options with values, flags and positional words, and
// the exit statuses every command shares.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tools/common/command_line.h"

namespace zepra::tools::cli {

// Exit statuses of every command.
inline constexpr int kComplete = 0;   // done; for a host exchange: complete
inline constexpr int kNotSent = 1;    // a failure where retrying is safe, or any failure of a
                                      // command without an outcome (crc, hangul, card, serial)
inline constexpr int kUnknown = 2;    // outcome unknown: reverse or inquire
inline constexpr int kUsage = 64;     // the command line was not understood
inline constexpr int kInternal = 70;  // the tool itself failed

class Arguments {
 public:
  // Splits `words` by the command's table of options ("--port" with a value, "--raw" a
  // flag); the last of a repeated option counts. False with `error` set for an unknown
  // option or a missing value. --help and --json are flags of every command.
  bool Parse(const std::vector<std::string>& words, std::span<const OptionRule> options,
             std::string& error);

  bool Has(const std::string& name) const { return present_.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
  const std::vector<std::string>& positionals() const { return positionals_; }

 private:
  std::set<std::string> present_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> positionals_;
};

// A subcommand: its name, one line for the command list, its --help text, its body.
struct Command {
  const char* name;
  const char* summary;
  const char* usage;
  int (*run)(const std::vector<std::string>& words);
};

// Parses for a command; prints its usage for --help (returns kComplete) or the error
// (returns kUsage); nullopt when the command is to run.
std::optional<int> ParseOrExplain(const Command& command, const std::vector<std::string>& words,
                                  std::span<const OptionRule> options, Arguments& arguments);

// A usage error of `command`: "zepra NAME: TEXT" on standard error, then its usage; kUsage.
int UsageError(const Command& command, const std::string& text);

// A whole number from `low` to `high` in option `name` (fallback when absent). Nullopt,
// with `error` naming the bad value and the expected form, when it is not one.
std::optional<long> NumberOption(const Arguments& arguments, const std::string& name, long low,
                                 long high, std::optional<long> fallback, std::string& error,
                                 const char* form = nullptr);

// The --port (1 to 65535, no default) of a command that talks to the host, with its one
// operand (`what` names it: "request", "file"). Nullopt, with `error` set, when either is
// missing or bad.
std::optional<int> HostPortWithOneOperand(const Arguments& arguments, const std::string& what,
                                          std::string& error);

}  // namespace zepra::tools::cli
