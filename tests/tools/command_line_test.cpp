// The tools' one argument parser in both styles: the mistake of a line is its first one, a
// repeated option comes each time, operands and "--" of a subcommand, help and version.
#include "tools/common/command_line.h"

#include <gtest/gtest.h>

namespace zepra::tools {
namespace {

// Drives ParseCommandLine with short word lists and checks what comes out: the request returned,
// the options handed to the taker, the error text and, for a subcommand, the operands. ReadLine
// builds the grammar from kRules and SettingWithValue, so names with a rule, names without one and
// a taker's refusal are all exercised. WholeNumber is tested on its own, without the parser.
constexpr OptionRule kRules[] = {Valued("port", "a port number"), Valued("host"), Flag("raw")};

// Decides for names without a rule in kRules whether a value follows: "--nak 3" is taken as nak=3,
// while --quiet is taken with an empty value.
bool SettingWithValue(std::string_view name) { return name != "quiet"; }

struct Read {
  CommandLineRequest request;
  std::string taken;  // "name=value;" per option taken, in order
  std::string error;
  std::vector<std::string> operands;
};

// Reads `words`; a value "bad" is refused by the taker, as a program refuses a bad value.
Read ReadLine(CommandLineStyle style, const std::vector<std::string>& words) {
  Read read;
  const CommandLineGrammar grammar{style, kRules, &SettingWithValue};
  // Records before it judges, so a refused value still appears in `taken`, as in "port=bad;". It
  // leaves the error string alone; the wording the cases expect comes from the parser.
  const auto take = [&read](const GivenOption& given, std::string&) {
    read.taken.append(given.name).append("=").append(given.value).append(";");
    return given.value != "bad";
  };
  read.request = ParseCommandLine(words, grammar, take, read.error, &read.operands);
  return read;
}

TEST(CommandLine, ProgramStyle) {
  struct Case {
    std::vector<std::string> words;
    CommandLineRequest request;
    const char* taken;
    const char* error;
  };
  // Reading stops at the first mistake, help or version: after "--port bad" the missing value of
  // --host goes unreported, and after --help the bad port is never taken.
  const Case cases[] = {
      {{"--port", "1", "--port", "2", "--raw"},
       CommandLineRequest::kRun,
       "port=1;port=2;raw=;",
       ""},
      {{"--nak", "3", "--quiet"}, CommandLineRequest::kRun, "nak=3;quiet=;", ""},
      {{"--port", "bad", "--host"},
       CommandLineRequest::kMistake,
       "port=bad;",
       "bad value \"bad\" for --port: expected a port number"},
      {{"--raw", "--port"},
       CommandLineRequest::kMistake,
       "raw=;",
       "--port needs a value: expected a port number"},
      {{"--host"}, CommandLineRequest::kMistake, "", "--host needs a value"},
      {{"--nak"}, CommandLineRequest::kMistake, "", "--nak needs a value"},
      {{"--raw", "operand"},
       CommandLineRequest::kMistake,
       "raw=;",
       "unexpected argument \"operand\""},
      {{"--port", "1", "--help", "--port", "bad"}, CommandLineRequest::kHelp, "port=1;", ""},
      {{"-h"}, CommandLineRequest::kHelp, "", ""},
      {{"--version", "x"}, CommandLineRequest::kVersion, "", ""},
  };
  for (const Case& c : cases) {
    const Read read = ReadLine(CommandLineStyle::kProgram, c.words);
    EXPECT_EQ(read.request, c.request) << c.words[0];
    EXPECT_EQ(read.taken, c.taken) << c.words[0];
    EXPECT_EQ(read.error, c.error) << c.words[0];
  }
}

TEST(CommandLine, SubcommandStyle) {
  // Here --help goes to the taker like any flag. A single dash does not make an option, so "-x" is
  // an operand, as is "--raw" once "--" has been passed; "--" itself is dropped.
  Read read = ReadLine(CommandLineStyle::kSubcommand, {"first", "--help", "--port", "7", "-x",
                                                       "--json", "--", "--raw", "last"});
  EXPECT_EQ(read.request, CommandLineRequest::kRun);
  EXPECT_EQ(read.taken, "help=;port=7;json=;");
  EXPECT_EQ(read.operands, (std::vector<std::string>{"first", "-x", "--raw", "last"}));

  read = ReadLine(CommandLineStyle::kSubcommand, {"--raw", "--nak", "3"});
  EXPECT_EQ(read.request, CommandLineRequest::kMistake);
  EXPECT_EQ(read.error, "unknown option --nak") << "no settings in a subcommand";
}

TEST(CommandLine, WholeNumbersOnly) {
  EXPECT_EQ(WholeNumber("65535", 0, 65535), 65535);
  EXPECT_EQ(WholeNumber("0", 0, 10), 0);
  // One past the upper bound, signs, blanks on either side, trailing characters, hexadecimal and a
  // number beyond 64 bits must all give nullopt.
  for (const char* text :
       {"", "65536", "-1", "+5", " 5", "5 ", "5x", "0x10", "99999999999999999999"}) {
    EXPECT_EQ(WholeNumber(text, 0, 65535), std::nullopt) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace zepra::tools
