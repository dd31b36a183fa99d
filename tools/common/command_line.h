// The one command-line parser of the tools: each program's options as a table, read as
// --name or --name VALUE in the order given (a repeated option comes as often as it is
// given), with the texts of its mistakes; whole numbers checked in full.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zepra::tools {

// An option of a program's table.
struct OptionRule {
  std::string_view name;       // typed as --name
  bool takesValue = false;     // --name VALUE, else a flag
  std::string_view form = {};  // the value's form, named when the value is missing
};
constexpr OptionRule Flag(std::string_view name) { return {name, false, {}}; }
constexpr OptionRule Valued(std::string_view name, std::string_view form = {}) {
  return {name, true, form};
}

// One option as the command line gives it.
struct GivenOption {
  std::string_view name;
  std::string_view value;            // empty for a flag
  const OptionRule* rule = nullptr;  // nullptr: a name outside the table (see the styles)
  std::size_t index = 0;             // the rule's place in the table
};

enum class CommandLineStyle {
  // A program's own: --help (or -h) and --version end the reading at once, every word is an
  // option, and a name outside the table is a setting of the program's behaviour.
  kProgram,
  // A subcommand's: words that are not options are operands ("--" ends the options),
  // --help and --json are flags of every command, a name outside the table is a mistake.
  kSubcommand,
};

struct CommandLineGrammar {
  CommandLineStyle style = CommandLineStyle::kProgram;
  std::span<const OptionRule> rules;
  // kProgram: whether a setting takes a value (every name outside the table is one).
  bool (*settingTakesValue)(std::string_view name) = nullptr;
};

enum class CommandLineRequest { kRun, kHelp, kVersion, kMistake };

// What a program's command line asks for besides running.
enum class ProgramRequest { kRun, kHelp, kVersion };

// Takes one option (applies it, or keeps it); false with `error` set on a bad value. An
// empty `error` then becomes BadValue(value, "--name", the rule's form).
using TakeOption = std::function<bool(const GivenOption& option, std::string& error)>;

// Reads `words` (without the program's name), handing each option to `take` as it comes,
// so that the first mistake of the line is the one reported. kMistake with `error` set:
// "unknown option --x", "unexpected argument \"x\"", "--x needs a value[: expected FORM]",
// or what `take` said. `operands` receives a subcommand's operands.
CommandLineRequest ParseCommandLine(const std::vector<std::string>& words,
                                    const CommandLineGrammar& grammar, const TakeOption& take,
                                    std::string& error,
                                    std::vector<std::string>* operands = nullptr);

// A program's reading of its command line (CommandLineStyle::kProgram): false on a
// mistake, else `request` says whether it runs or answers --help or --version.
bool ReadProgramCommandLine(const std::vector<std::string>& words,
                            const CommandLineGrammar& grammar, const TakeOption& take,
                            ProgramRequest& request, std::string& error);

// The rules of a table whose rows hold a `rule`, in the table's order (GivenOption::index
// is a row's place).
template <typename Row, std::size_t N>
std::array<OptionRule, N> RulesOf(const Row (&rows)[N]) {
  std::array<OptionRule, N> rules{};
  for (std::size_t i = 0; i < N; ++i) rules[i] = rows[i].rule;
  return rules;
}

// The rule named `name`, or nullptr.
const OptionRule* RuleNamed(std::span<const OptionRule> rules, std::string_view name);

// "bad value \"VALUE\" for WHAT: expected FORM".
std::string BadValue(std::string_view value, std::string_view what, std::string_view form);

// All of `text` as a whole number from `low` to `high`; nullopt when it is not one.
std::optional<long> WholeNumber(std::string_view text, long low, long high);

// The actions of table rows of the common kinds, for a member of the program's options or
// settings: `value` kept as given; a fixed value set (a flag); a whole number from 0 to
// `Most` (false, so that the mistake is named, when it is not one).
template <auto Member>
bool KeepText(auto& target, std::string_view value, std::string&) {
  target.*Member = std::string(value);
  return true;
}
template <auto Member, auto Value>
bool Assign(auto& target, std::string_view) {
  target.*Member = Value;
  return true;
}
template <auto Member, long Most>
bool SetCount(auto& target, std::string_view value) {
  const auto count = WholeNumber(value, 0, Most);
  if (count) target.*Member = static_cast<int>(*count);
  return count.has_value();
}

// A setting of a program's behaviour (an option outside the table, or a scenario line):
// its rule and how it changes `Target`; false when the value is not of the rule's form.
template <typename Target>
struct Setting {
  OptionRule rule;
  bool (*apply)(Target& target, std::string_view value);
};

// Applies the setting `name` of `table`: false with `error` set for an unknown name
// ("unknown setting \"x\"") or a bad value ("bad value \"v\" for x: expected FORM").
template <typename Target>
bool ApplyTableSetting(std::span<const Setting<Target>> table, Target& target,
                       std::string_view name, std::string_view value, std::string& error) {
  for (const Setting<Target>& setting : table) {
    if (setting.rule.name != name) continue;
    if (setting.apply(target, value)) return true;
    error = BadValue(value, name, setting.rule.form);
    return false;
  }
  error = "unknown setting \"" + std::string(name) + "\"";
  return false;
}

// Whether the setting `name` of `table` takes a value: an unknown one does, so that the
// mistake is named with its value.
template <typename Target>
bool TableSettingTakesValue(std::span<const Setting<Target>> table, std::string_view name) {
  for (const Setting<Target>& setting : table) {
    if (setting.rule.name == name) return setting.rule.takesValue;
  }
  return true;
}

}  // namespace zepra::tools
