// Parsing of subcommand arguments.
#include "tools/zepra_cli/cli_arguments.h"

#include <charconv>
#include <cstdio>

namespace zepra::tools::cli {

bool Arguments::Parse(const std::vector<std::string>& words,
                      const std::set<std::string>& valued, const std::set<std::string>& flags,
                      std::string& error) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      positionals_.insert(positionals_.end(), words.begin() + static_cast<long>(i) + 1,
                          words.end());
      break;
    }
    if (word.size() < 3 || word.rfind("--", 0) != 0) {
      positionals_.push_back(word);
      continue;
    }
    const std::string name = word.substr(2);
    if (name == "help" || name == "json" || flags.count(name) != 0) {
      present_.insert(name);
    } else if (valued.count(name) != 0) {
      if (i + 1 >= words.size()) {
        error = word + " needs a value";
        return false;
      }
      present_.insert(name);
      values_[name] = words[++i];
    } else {
      error = "unknown option " + word;
      return false;
    }
  }
  return true;
}

std::optional<std::string> Arguments::Value(const std::string& name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::optional<int> ParseOrExplain(const Command& command, const std::vector<std::string>& words,
                                  const std::set<std::string>& valued,
                                  const std::set<std::string>& flags, Arguments& arguments) {
  std::string error;
  if (!arguments.Parse(words, valued, flags, error)) return UsageError(command, error);
  if (arguments.Has("help")) {
    std::fputs(command.usage, stdout);
    return kComplete;
  }
  return std::nullopt;
}

int UsageError(const Command& command, const std::string& text) {
  std::fprintf(stderr, "zepra %s: %s\n%s", command.name, text.c_str(), command.usage);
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
  long value = 0;
  const auto [end, status] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (status != std::errc() || end != text->data() + text->size() || value < low ||
      value > high) {
    error = "bad value \"" + *text + "\" for --" + name + ": expected " + expected;
    return std::nullopt;
  }
  return value;
}

}  // namespace zepra::tools::cli
