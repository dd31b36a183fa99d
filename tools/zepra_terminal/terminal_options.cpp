// Parsing of zepra-terminal's options and scenario lines.
#include "tools/zepra_terminal/terminal_options.h"

#include <charconv>
#include <fstream>
#include <map>

#include "tools/common/terminal_line.h"

namespace zepra::tools::terminal {
namespace {

constexpr int kLongestDelayMs = 120000;
constexpr int kMostCount = 1000000;

bool ParseNumber(std::string_view text, int low, int high, int& out) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return false;
  }
  out = value;
  return true;
}

bool LoadReplies(const std::string& path, std::vector<std::string>& replies) {
  std::ifstream file(path);
  if (!file) return false;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    replies.push_back(line);
  }
  return true;
}

// "setting value" lines; "#" starts a comment line.
bool LoadScenario(const std::string& path, TerminalScript& script, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot read the scenario " + path;
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const auto space = line.find_first_of(" \t", start);
    const std::string name = line.substr(start, space - start);
    const auto valueStart =
        space == std::string::npos ? space : line.find_first_not_of(" \t", space);
    const std::string value = valueStart == std::string::npos ? "" : line.substr(valueStart);
    if (!ApplyTerminalSetting(script, name, value, error)) {
      error = path + ":" + std::to_string(number) + ": " + error;
      return false;
    }
  }
  return true;
}

bool IsFlag(std::string_view name) {
  return name == "no-ack" || name == "no-etx" || name == "lrc";
}

}  // namespace

bool ApplyTerminalSetting(TerminalScript& script, std::string_view name, std::string_view value,
                          std::string& error) {
  const char* expected = "a count 0 to 1000000";
  bool good = true;
  if (name == "no-ack") {
    script.acknowledge = false;
  } else if (name == "no-etx") {
    script.noEtx = true;
  } else if (name == "lrc") {
    script.lrc = true;
  } else if (name == "reply") {
    expected = "a text in UTF-8 with escapes, such as <STX>OK<ETX>";
    good = EncodeReply(std::string(value)).has_value();
    if (good) script.replies.emplace_back(value);
  } else if (name == "delay") {
    expected = "milliseconds 0 to 120000";
    good = ParseNumber(value, 0, kLongestDelayMs, script.replyDelayMs);
  } else if (name == "nak") {
    good = ParseNumber(value, 0, kMostCount, script.naks);
  } else if (name == "bad-lrc") {
    good = ParseNumber(value, 0, kMostCount, script.badLrcs);
  } else if (name == "garbage") {
    expected = "a byte count 0 to 1000";
    good = ParseNumber(value, 0, 1000, script.garbage);
  } else if (name == "drop-after") {
    good = ParseNumber(value, 0, kMostCount, script.dropAfter);
  } else {
    error = "unknown setting \"" + std::string(name) + "\"";
    return false;
  }
  if (!good) {
    error = "bad value \"" + std::string(value) + "\" for " + std::string(name) +
            ": expected " + expected;
  }
  return good;
}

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
         "It prints the device path; point the library at it with ZEPRA_COM<n>=PATH.\n";
}

bool ParseTerminalArguments(const std::vector<std::string>& arguments, TerminalOptions& options,
                            TerminalRequest& request, std::string& error) {
  request = TerminalRequest::kRun;
  static const std::map<std::string, const char*> kValued = {
      {"device", "a device path"},     {"tap", "a device path"},
      {"baud", "a rate in baud"},      {"script", "a file of replies"},
      {"scenario", "a scenario file"}, {"path-file", "a file"},
      {"transcript", "a file"},        {"transcript-format", "text or json"}};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      request = TerminalRequest::kHelp;
      return true;
    }
    if (argument == "--version") {
      request = TerminalRequest::kVersion;
      return true;
    }
    if (argument.rfind("--", 0) != 0) {
      error = "unexpected argument \"" + argument + "\"";
      return false;
    }
    const std::string name = argument.substr(2);
    const auto own = kValued.find(name);
    std::string value;
    if (own != kValued.end() || !IsFlag(name)) {
      if (i + 1 >= arguments.size()) {
        error = argument + " needs a value" +
                (own != kValued.end() ? std::string(": expected ") + own->second : "");
        return false;
      }
      value = arguments[++i];
    }
    if (own == kValued.end()) {
      if (!ApplyTerminalSetting(options.script, name, value, error)) return false;
      continue;
    }
    if (name == "device") {
      options.device = value;
    } else if (name == "tap") {
      options.tapDevice = value;
    } else if (name == "baud") {
      int baud = 0;
      if (!ParseNumber(value, 1, 100000000, baud)) {
        error = "bad value \"" + value + "\" for --baud: expected a rate in baud";
        return false;
      }
      if (!IsSettableBaudRate(baud)) {
        error = "--baud " + BaudRateError(baud);
        return false;
      }
      options.baud = baud;
    } else if (name == "script") {
      if (!LoadReplies(value, options.script.replies)) {
        error = "cannot read " + value;
        return false;
      }
    } else if (name == "scenario") {
      if (!LoadScenario(value, options.script, error)) return false;
    } else if (name == "path-file") {
      options.pathFile = value;
    } else if (name == "transcript") {
      options.transcriptPath = value;
    } else if (name == "transcript-format") {
      if (!ParseTranscriptFormat(value, options.transcriptFormat)) {
        error = "bad value \"" + value + "\" for --transcript-format: expected text or json";
        return false;
      }
    }
  }
  if (!options.device.empty() && !options.tapDevice.empty()) {
    error = "--device simulates a terminal, --tap relays to a real one: give one of them";
    return false;
  }
  for (const auto& reply : options.script.replies) {
    if (!EncodeReply(reply)) {
      error = "the reply \"" + reply + "\" cannot be sent in Johab";
      return false;
    }
  }
  return true;
}

}  // namespace zepra::tools::terminal
