// Reading command lines against a program's table of options.
#include "tools/common/command_line.h"

#include <charconv>

#include "trace/card_masking.h"

namespace zepra::tools {
namespace {

// Whether the option `name` takes a value; nullopt when the grammar does not know it.
std::optional<bool> TakesValue(const CommandLineGrammar& grammar, const OptionRule* rule,
                               std::string_view name) {
  // A rule in the table decides first, so a table may define "help" or "json" itself.
  if (rule != nullptr) return rule->takesValue;
  if (grammar.style == CommandLineStyle::kSubcommand) {
    if (name == "help" || name == "json") return false;
    return std::nullopt;
  }
  if (grammar.settingTakesValue == nullptr) return std::nullopt;
  return grammar.settingTakesValue(name);
}

std::string MissingValue(const std::string& word, const OptionRule* rule) {
  std::string error = trace::MaskCardData(word) + " needs a value";
  if (rule != nullptr && !rule->form.empty()) error.append(": expected ").append(rule->form);
  return error;
}

}  // namespace

// The result points into the caller's table, from which ParseCommandLine works out the row's
// index. Of two rules with one name, the first is found.
const OptionRule* RuleNamed(std::span<const OptionRule> rules, std::string_view name) {
  for (const OptionRule& rule : rules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

CommandLineRequest ParseCommandLine(const std::vector<std::string>& words,
                                    const CommandLineGrammar& grammar, const TakeOption& take,
                                    std::string& error, std::vector<std::string>* operands) {
  const bool program = grammar.style == CommandLineStyle::kProgram;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool option = word.rfind("--", 0) == 0;
    if (program && (word == "--help" || word == "-h")) return CommandLineRequest::kHelp;
    if (program && word == "--version") return CommandLineRequest::kVersion;
    if (program && !option) {
      error = "unexpected argument \"" + trace::MaskCardData(word) + "\"";
      return CommandLineRequest::kMistake;
    }
    if (!program && word == "--") {
      operands->insert(operands->end(), words.begin() + static_cast<long>(i) + 1, words.end());
      break;
    }
    if (!program && (word.size() < 3 || !option)) {
      operands->push_back(word);
      continue;
    }
    const std::string_view name = std::string_view(word).substr(2);
    const OptionRule* rule = RuleNamed(grammar.rules, name);
    const std::optional<bool> takesValue = TakesValue(grammar, rule, name);
    if (!takesValue) {
      error = "unknown option " + trace::MaskCardData(word);  // a mistyped card number too
      return CommandLineRequest::kMistake;
    }
    if (*takesValue && i + 1 >= words.size()) {
      error = MissingValue(word, rule);
      return CommandLineRequest::kMistake;
    }
    const std::string_view value = *takesValue ? std::string_view(words[++i]) : "";
    const std::size_t index =
        rule == nullptr ? 0 : static_cast<std::size_t>(rule - grammar.rules.data());
    error.clear();
    if (!take(GivenOption{name, value, rule, index}, error)) {
      if (error.empty()) error = BadValue(value, word, rule != nullptr ? rule->form : "");
      return CommandLineRequest::kMistake;
    }
  }
  return CommandLineRequest::kRun;
}

bool ReadProgramCommandLine(const std::vector<std::string>& words,
                            const CommandLineGrammar& grammar, const TakeOption& take,
                            ProgramRequest& request, std::string& error) {
  // Set before parsing, so after a mistake it still says kRun; only the return value tells the two
  // apart.
  request = ProgramRequest::kRun;
  // No operands are passed on, so the grammar must be of style kProgram.
  switch (ParseCommandLine(words, grammar, take, error)) {
    case CommandLineRequest::kMistake:
      return false;
    case CommandLineRequest::kHelp:
      request = ProgramRequest::kHelp;
      return true;
    case CommandLineRequest::kVersion:
      request = ProgramRequest::kVersion;
      return true;
    case CommandLineRequest::kRun:
      break;
  }
  return true;
}

std::string BadValue(std::string_view value, std::string_view what, std::string_view form) {
  // What was typed, card data masked: a mistyped argument may be a card number.
  std::string text = "bad value \"";
  text.append(trace::MaskCardData(value))
      .append("\" for ")
      .append(what)
      .append(": expected ")
      .append(form);
  return text;
}

std::optional<long> WholeNumber(std::string_view text, long low, long high) {
  long value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must reach the end of the text: "12x" stops early and is refused. Empty text, a
  // leading space or "+", and a number too large for long fail as well.
  if (status != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace zepra::tools
