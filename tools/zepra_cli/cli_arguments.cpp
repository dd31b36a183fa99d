// Parsing of subcommand arguments.
#include "tools/zepra_cli/cli_arguments.h"

#include <cstdio>

#include "trace/card_masking.h"

namespace zepra::tools::cli {

// Turns a subcommand's words into options and operands that its body can look up, and reports bad
// ones in one form. ParseOrExplain runs Parse, whose callback records each option's name and,
// where its rule takes a value, the value, a later one replacing an earlier. NumberOption and
// HostPortWithOneOperand then check what was stored; they return nullopt with `error` set, which a
// command passes to UsageError.
bool Arguments::Parse(const std::vector<std::string>& words,
                      std::span<const OptionRule> options, std::string& error) {
  const CommandLineGrammar grammar{CommandLineStyle::kSubcommand, options, nullptr};
  const auto keep = [this](const GivenOption& given, std::string&) {
    present_.emplace(given.name);
    if (given.rule != nullptr && given.rule->takesValue)
      values_[std::string(given.name)] = given.value;
    return true;
  };
  return ParseCommandLine(words, grammar, keep, error, &positionals_) ==
         CommandLineRequest::kRun;
}

std::optional<std::string> Arguments::Value(const std::string& name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

// A returned number is the exit status to end with. Help is looked up only after a successful
// parse, so a bad option beside --help is still an error.
std::optional<int> ParseOrExplain(const Command& command, const std::vector<std::string>& words,
                                  std::span<const OptionRule> options, Arguments& arguments) {
  std::string error;
  if (!arguments.Parse(words, options, error)) return UsageError(command, error);
  if (arguments.Has("help")) {
    std::fputs(command.usage, stdout);
    return kComplete;
  }
  return std::nullopt;
}

// Masked whatever the options: the command line was not understood, not even --show-card-data.
int UsageError(const Command& command, const std::string& text) {
  std::fprintf(stderr, "zepra %s: %s\n%s", command.name, trace::MaskCardData(text).c_str(),
               command.usage);
  return kUsage;
}

std::optional<long> NumberOption(const Arguments& arguments, const std::string& name, long low,
                                 long high, std::optional<long> fallback, std::string& error,
                                 const char* form) {
  const std::string expected =
      form != nullptr ? std::string(form)
                      : "a whole number " + std::to_string(low) + " to " + std::to_string(high);
  const auto text = arguments.Value(name);
  if (!text) {
    if (!fallback) error = "--" + name + " is missing: expected " + expected;
    return fallback;
  }
  const auto value = WholeNumber(*text, low, high);
  // A bad value is an error even when there is a fallback, so a mistyped number never turns into
  // the default.
  if (!value) error = BadValue(*text, "--" + name, expected);
  return value;
}

std::optional<int> HostPortWithOneOperand(const Arguments& arguments, const std::string& what,
                                          std::string& error) {
  const auto port = NumberOption(arguments, "port", 1, 65535, std::nullopt, error,
                                 "a port number 1 to 65535");
  if (!port) return std::nullopt;
  if (arguments.positionals().size() != 1) {
    error =
        "give one " + what + " (" + std::to_string(arguments.positionals().size()) + " given)";
    return std::nullopt;
  }
  // The cast loses nothing, as the port is at most 65535.
  return static_cast<int>(*port);
}

}  // namespace zepra::tools::cli
