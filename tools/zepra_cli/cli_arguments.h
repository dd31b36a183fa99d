// Arguments of one zepra subcommand: options with values, flags and positional words.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zepra::tools::cli {

class Arguments {
 public:
  // Splits `words` by the command's options ("--port" with a value, "--raw" a flag).
  // False with `error` set for an unknown option or a missing value. --help is a flag of
  // every command.
  bool Parse(const std::vector<std::string>& words, const std::set<std::string>& valued,
             const std::set<std::string>& flags, std::string& error);

  bool Has(const std::string& name) const { return present_.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
  // The value as an integer, `fallback` when absent; nullopt when it is not an integer.
  std::optional<long> Number(const std::string& name, long fallback) const;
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

// Exit statuses of every command.
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;  // the library reported a failure
inline constexpr int kMisuse = 2;   // the command line was not understood

// Parses for a command; prints its usage for --help (returns kSuccess) or the error
// (returns kMisuse); nullopt when the command is to run.
std::optional<int> ParseOrExplain(const Command& command, const std::vector<std::string>& words,
                                  const std::set<std::string>& valued,
                                  const std::set<std::string>& flags, Arguments& arguments);

}  // namespace zepra::tools::cli
