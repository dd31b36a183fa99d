// Parsing of zepra-terminal's options and scenario lines.
#include "tools/zepra_terminal/terminal_options.h"

#include <algorithm>

#include "tools/common/capture_file.h"
#include "tools/common/command_line.h"
#include "tools/common/input_file.h"
#include "tools/common/terminal_line.h"

namespace zepra::tools::terminal {
namespace {

// This limit and the next are also spelled out in the value forms of kSettings and, for the delay
// and counts, decide what SetCount is given; change the number and the wording together.
constexpr long kLongestDelayMs = 120000;
constexpr long kMostCount = 1000000;

// The lines of a text, each without its CR LF or LF.
std::vector<std::string> LinesOf(std::string_view text) {
  std::vector<std::string> lines;
  // A last line without LF runs to the end of the text, because min turns npos into the size.
  // "a\r\nb" gives "a" and "b". A final LF adds no empty line, but empty lines in between are
  // kept, which ParseTerminalScenario needs to count lines correctly.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line(text.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

bool LoadReplies(const std::string& path, std::vector<std::string>& replies,
                 std::string& error) {
  std::string text;
  if (!ReadInputFile(path, kLongestSettingsFile, "the script", text, error)) return false;
  // Replies are appended, so --reply and --script can be mixed and are used in the order given.
  // The lines are not checked for Johab here; OptionsAgree does that once all options are read.
  ParseReplies(text, replies);
  return true;
}

bool LoadScenario(const std::string& path, TerminalScript& script, std::string& error) {
  std::string text;
  // The path doubles as the scenario's name, so that a mistake inside the file is reported with
  // the path and the line number. A file that cannot be read is never parsed.
  return ReadInputFile(path, kLongestSettingsFile, "the scenario", text, error) &&
         ParseTerminalScenario(text, path, script, error);
}

// Every setting, with the form its value takes.
const Setting<TerminalScript> kSettings[] = {
    {Flag("no-ack"), &Assign<&TerminalScript::acknowledge, false>},
    {Flag("no-etx"), &Assign<&TerminalScript::noEtx, true>},
    {Flag("lrc"), &Assign<&TerminalScript::lrc, true>},
    {Valued("reply", "a text in UTF-8 with escapes, such as <STX>OK<ETX>"),
     [](TerminalScript& s, std::string_view value) {
       // The encoding is only a test here. The script keeps the text as it was given, and
       // SendReply encodes it again each time, so an error can quote what the user wrote.
       if (!EncodeReply(std::string(value))) return false;
       s.replies.emplace_back(value);
       return true;
     }},
    {Valued("delay", "milliseconds 0 to 120000"),
     &SetCount<&TerminalScript::replyDelayMs, kLongestDelayMs>},
    {Valued("nak", "a count 0 to 1000000"), &SetCount<&TerminalScript::naks, kMostCount>},
    {Valued("bad-lrc", "a count 0 to 1000000"),
     &SetCount<&TerminalScript::badLrcs, kMostCount>},
    {Valued("garbage", "a byte count 0 to 1000"), &SetCount<&TerminalScript::garbage, 1000>},
    {Valued("drop-after", "a count 0 to 1000000"),
     &SetCount<&TerminalScript::dropAfter, kMostCount>},
};

// Gives the grammar a plain function of the name alone, with the table already bound.
// ParseTerminalArguments hands it over so that settings and program options share one command
// line.
bool TerminalSettingTakesValue(std::string_view name) {
  return TableSettingTakesValue<TerminalScript>(kSettings, name);
}

using ApplyTerminalOption = bool (*)(TerminalOptions&, std::string_view value,
                                     std::string& error);

// The options of the program itself; every other name is a setting (above).
struct TerminalOption {
  // The rule says how the option is written, `apply` what it does. `apply` is a plain function
  // pointer, so a lambda in the table cannot capture anything and must reach its target through
  // its parameters.
  OptionRule rule;
  ApplyTerminalOption apply;
};
const TerminalOption kTerminalOptions[] = {
    {Valued("device", "a device path"), &KeepText<&TerminalOptions::device>},
    {Valued("tap", "a device path"), &KeepText<&TerminalOptions::tapDevice>},
    {Valued("baud", "a rate in baud"),
     [](TerminalOptions& o, std::string_view v, std::string& error) {
       // The range check comes before the casts: at most 100000000 fits a 32-bit int, so no digits
       // are lost. A number in range can still be a rate the system cannot set, which is tested
       // next and gets its own message.
       const auto baud = WholeNumber(v, 1, 100000000);
       if (!baud) return false;
       if (!IsSettableBaudRate(static_cast<int>(*baud))) {
         error = "--baud " + BaudRateError(static_cast<int>(*baud));
         return false;
       }
       o.baud = static_cast<int>(*baud);
       return true;
     }},
    {Valued("script", "a file of replies"),
     [](TerminalOptions& o, std::string_view v, std::string& error) {
       return LoadReplies(std::string(v), o.script.replies, error);
     }},
    {Valued("scenario", "a scenario file"),
     [](TerminalOptions& o, std::string_view v, std::string& error) {
       return LoadScenario(std::string(v), o.script, error);
     }},
    {Valued("path-file", "a file"), &KeepText<&TerminalOptions::pathFile>},
    {Valued("transcript", "a file"), &KeepText<&TerminalOptions::transcriptPath>},
    {Valued("transcript-format", "text or json"),
     [](TerminalOptions& o, std::string_view v, std::string&) {
       return ParseTranscriptFormat(v, o.transcriptFormat);
     }},
    {Valued("pcap", "a file"), &KeepText<&TerminalOptions::capturePath>},
    {Flag("show-card-data"),
     [](TerminalOptions& o, std::string_view, std::string&) {
       o.showCardData = true;
       return true;
     }},
};

// Built from kTerminalOptions, so it must stay below that table. ParseTerminalArguments uses a
// rule's index to pick the row whose `apply` runs, so both must keep the same order.
const auto kTerminalRules = RulesOf(kTerminalOptions);

// The checks between options, once all are read.
bool OptionsAgree(const TerminalOptions& options, std::string& error) {
  // In tap mode the library's side is always a new pseudo-terminal and the other side is the real
  // device, which leaves no place for a second device path.
  if (!options.device.empty() && !options.tapDevice.empty()) {
    error = "--device simulates a terminal, --tap relays to a real one: give one of them";
    return false;
  }
  if (!options.capturePath.empty() && options.tapDevice.empty()) {
    error = "--pcap is for the tap: give --tap PATH, the real device";
    return false;
  }
  if (!CaptureOptionsAgree(options.capturePath, options.showCardData, options.transcriptPath,
                           error)) {
    return false;
  }
  // Covers every source of replies, including the lines of --script, which nothing has checked so
  // far. A reply that cannot be encoded thus stops the program at the start instead of showing up
  // in the middle of a run.
  for (const auto& reply : options.script.replies) {
    if (!EncodeReply(reply)) {
      error = "the reply \"" + reply + "\" cannot be sent in Johab";
      return false;
    }
  }
  return true;
}

}  // namespace

// The one entry for settings from both the command line and scenario files, so a name and its
// value mean the same in either. A new row in kSettings is enough to make a setting known to both.
bool ApplyTerminalSetting(TerminalScript& script, std::string_view name, std::string_view value,
                          std::string& error) {
  return ApplyTableSetting<TerminalScript>(kSettings, script, name, value, error);
}

void ParseReplies(std::string_view text, std::vector<std::string>& replies) {
  for (std::string& line : LinesOf(text)) {
    // Only a # in the first column makes a comment: " # text" is a reply, and so is a line of
    // blanks alone. A reply that has to begin with # needs an escape or something in front of it.
    if (line.empty() || line[0] == '#') continue;
    replies.push_back(std::move(line));
  }
}

// Settings are applied to `script` as the lines are read, so those before a faulty line stay
// applied when this returns false. A setting with a value is overwritten by a later line of the
// same name, while each reply line adds one more.
bool ParseTerminalScenario(std::string_view text, const std::string& name,
                           TerminalScript& script, std::string& error) {
  int number = 0;
  for (const std::string& line : LinesOf(text)) {
    // Counted before blank and comment lines are skipped, so the number in an error is the line an
    // editor shows.
    ++number;
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // For "  nak 3", start is 2 and space is 5, so the setting is "nak" and the value starts at 6
    // with "3". For "no-etx" alone, space is npos: the oversized length makes substr take the rest
    // of the line, and the value stays empty, as a flag needs. Blanks after the value's first
    // character are kept, so a reply can contain spaces.
    const auto space = line.find_first_of(" \t", start);
    const std::string setting = line.substr(start, space - start);
    const auto valueStart =
        space == std::string::npos ? space : line.find_first_not_of(" \t", space);
    const std::string value = valueStart == std::string::npos ? "" : line.substr(valueStart);
    if (!ApplyTerminalSetting(script, setting, value, error)) {
      error = name + ":" + std::to_string(number) + ": " + error;
      return false;
    }
  }
  return true;
}

// Written by hand, not derived from the tables: a new row in kSettings or kTerminalOptions, a
// changed limit or another default in TerminalOptions needs its line changed here too.
std::string TerminalUsage() {
  return "Usage: zepra-terminal [options]\n"
         "Simulates the card terminal on ZEPRA's serial link: takes the library's messages\n"
         "(text, ETX, LRC), checks the LRC, logs them with Johab decoded to UTF-8, answers "
         "ACK\n"
         "and a scripted reply (STX, text in Johab, ETX). With --tap it is a tap instead: it\n"
         "relays every byte between the POS and a real device and logs both directions.\n\n"
         "Options:\n"
         "  --device PATH     simulate on a serial device instead of a new pseudo-terminal\n"
         "  --tap PATH        relay between a new pseudo-terminal (the POS's port) and the\n"
         "                    real device PATH, changing nothing, and log both directions\n"
         "  --baud N          the speed of --device or --tap (default 9600); a rate the\n"
         "                    system cannot set is refused\n"
         "  --reply TEXT      a reply in UTF-8 (escapes \\x03, <ETX>); repeat for several,\n"
         "                    used in turn, the last one again when all are used\n"
         "  --script FILE     replies from FILE, one per line (# starts a comment)\n"
         "  --scenario FILE   settings from FILE, one \"setting value\" per line\n"
         "  --path-file FILE  write the device path to FILE as well\n"
         "  --transcript FILE write the log to FILE (default standard output)\n"
         "  --transcript-format text|json\n"
         "                    readable text (default), or one JSON object per line\n"
         "  --pcap FILE       with --tap: also write the messages to FILE as a capture\n"
         "                    (pcapng, link type USER0: a direction byte, 0 from the POS,\n"
         "                    1 from the terminal, then the message; replaced when it\n"
         "                    exists) for Wireshark with tools/wireshark/zepra.lua, card\n"
         "                    data masked as in the transcript\n"
         "  --show-card-data  write the capture's bytes as they crossed, card data in\n"
         "                    clear (test cards only; the transcript stays masked)\n"
         "  --version         the version of this build\n"
         "  --help            this text\n\n"
         "Behaviour and faults (as --name or --name VALUE, or scenario lines):\n"
         "  no-ack            do not acknowledge the library's messages\n"
         "  delay MS          pause MS milliseconds before each reply\n"
         "  nak N             answer the library's first N messages with NAK, and no reply\n"
         "  no-etx            send the replies without their ETX\n"
         "  lrc               send each reply's LRC after its ETX\n"
         "  bad-lrc N         ... and a wrong LRC after the first N replies\n"
         "  garbage N         N bytes of line noise in front of every reply\n"
         "  drop-after N      after N messages of the library, answer nothing more\n\n"
         "It prints the device path; point the library at it with ZEPRA_COM<n>=PATH.\n"
         "Serial ports and the simulators: the integration guide (share/doc/zepra/ on\n"
         "Linux, package libzepra-dev).\n";
}

// Two kinds of names arrive here. Those in kTerminalRules change the program's options, and all
// others go to the script as settings. Each is applied as it is read, so `options` may be partly
// filled when this returns false.
bool ParseTerminalArguments(const std::vector<std::string>& arguments, TerminalOptions& options,
                            TerminalRequest& request, std::string& error) {
  const CommandLineGrammar grammar{CommandLineStyle::kProgram, kTerminalRules,
                                   &TerminalSettingTakesValue};
  const auto take = [&](const GivenOption& given, std::string& takeError) {
    // No rule means the name is not one of the program's own options; it was let through as a
    // setting.
    if (given.rule == nullptr) {
      return ApplyTerminalSetting(options.script, given.name, given.value, takeError);
    }
    return kTerminalOptions[given.index].apply(options, given.value, takeError);
  };
  if (!ReadProgramCommandLine(arguments, grammar, take, request, error)) return false;
  // The checks between options matter only for a real run, so a request such as --help is not
  // refused because of options that contradict each other.
  return request != ProgramRequest::kRun || OptionsAgree(options, error);
}

}  // namespace zepra::tools::terminal
