// Parsing of zepra-host's options and scenario files.
#include "tools/zepra_host/host_options.h"

#include <charconv>
#include <fstream>

namespace zepra::tools::host {
namespace {

bool ParsePort(const std::string& text, std::optional<std::uint16_t>& port) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

std::optional<Protocol> ProtocolNamed(const std::string& name) {
  if (name == "approval") return Protocol::kApproval;
  if (name == "framed") return Protocol::kFramed;
  if (name == "settlement") return Protocol::kSettlement;
  return std::nullopt;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

const char* ProtocolName(Protocol protocol) {
  switch (protocol) {
    case Protocol::kApproval:
      return "approval";
    case Protocol::kFramed:
      return "framed";
    case Protocol::kSettlement:
      return "settlement";
  }
  return "?";
}

std::string HostUsage() {
  return "usage: zepra-host [options]\n"
         "Simulates the card-approval host for ZEPRA: the approval exchange, the framed\n"
         "exchange and both settlement-file conversations, with a transcript of every\n"
         "message (card numbers masked, track text hidden).\n\n"
         "  --approval-port P    serve the approval exchange (DataProcess) on port P\n"
         "  --framed-port P      serve the framed exchange (wDataProcess) on port P\n"
         "  --settlement-port P  serve file send and receive (EDISendDataProcess,\n"
         "                       EDIRecvDataProcess) on port P; port 0 lets the system pick\n"
         "  --address A          listen on IPv4 address A (default 127.0.0.1)\n"
         "  --inbox DIR          keep the files the library sends in DIR\n"
         "  --outbox DIR         serve the files the library asks for from DIR\n"
         "  --transcript FILE    write the transcript to FILE (default standard output)\n"
         "  --ports-file FILE    write the ports in use to FILE (\"approval=P\" lines)\n"
         "  --connections N      stop after N connections\n"
         "  --scenario FILE      settings per protocol and connection (see README)\n"
         "  --help               this text\n\n"
         "Behaviour, for every connection (as --name or --name VALUE):\n" +
         std::string(SettingsHelp());
}

bool ParseHostArguments(const std::vector<std::string>& arguments, HostOptions& options,
                        bool& help, std::string& error) {
  help = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      help = true;
      return true;
    }
    if (argument.rfind("--", 0) != 0) {
      error = "unexpected argument \"" + argument + "\"";
      return false;
    }
    const std::string name = argument.substr(2);
    const bool isBehaviour =
        name != "approval-port" && name != "framed-port" && name != "settlement-port" &&
        name != "address" && name != "inbox" && name != "outbox" && name != "transcript" &&
        name != "ports-file" && name != "connections" && name != "scenario";
    const bool takesValue = !isBehaviour || SettingTakesValue(name);
    std::string value;
    if (takesValue) {
      if (i + 1 >= arguments.size()) {
        error = argument + " needs a value";
        return false;
      }
      value = arguments[++i];
    }
    bool good = true;
    if (name == "approval-port") {
      good = ParsePort(value, options.approvalPort);
    } else if (name == "framed-port") {
      good = ParsePort(value, options.framedPort);
    } else if (name == "settlement-port") {
      good = ParsePort(value, options.settlementPort);
    } else if (name == "address") {
      options.address = value;
    } else if (name == "inbox") {
      options.inbox = value;
    } else if (name == "outbox") {
      options.outbox = value;
    } else if (name == "transcript") {
      options.transcriptPath = value;
    } else if (name == "ports-file") {
      options.portsFile = value;
    } else if (name == "connections") {
      std::optional<std::uint16_t> count;
      good = ParsePort(value, count);
      if (good) options.connectionLimit = *count;
    } else if (name == "scenario") {
      if (!LoadScenario(value, options, error)) return false;
    } else if (!ApplySetting(options.base, name, value, error)) {
      return false;
    }
    if (!good) {
      error = "bad value \"" + value + "\" for " + argument;
      return false;
    }
  }
  if (!options.approvalPort && !options.framedPort && !options.settlementPort) {
    error = "name at least one port (--approval-port, --framed-port, --settlement-port)";
    return false;
  }
  return true;
}

bool LoadScenario(const std::string& path, HostOptions& options, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot read the scenario " + path;
    return false;
  }
  std::string line;
  int lineNumber = 0;
  std::optional<std::size_t> current;  // index: the vector grows while reading
  while (std::getline(file, line)) {
    ++lineNumber;
    // "#" after a blank starts a comment to the end of the line.
    std::string uncommented = line;
    for (std::size_t hash = line.find('#'); hash != std::string::npos;
         hash = line.find('#', hash + 1)) {
      if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
        uncommented = line.substr(0, hash);
        break;
      }
    }
    const std::string text = Trim(uncommented);
    const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    if (text.empty() || text[0] == '#') continue;
    if (text.front() == '[') {
      if (text.back() != ']') {
        error = where + "a section ends with ]";
        return false;
      }
      const std::string inside = Trim(text.substr(1, text.size() - 2));
      const auto space = inside.find(' ');
      const auto protocol = ProtocolNamed(inside.substr(0, space));
      ScenarioSection section;
      if (!protocol) {
        error = where + "sections are approval, framed or settlement";
        return false;
      }
      section.protocol = *protocol;
      if (space != std::string::npos) {
        std::optional<std::uint16_t> number;
        if (!ParsePort(Trim(inside.substr(space + 1)), number) || *number == 0) {
          error = where + "a connection number is 1 or more";
          return false;
        }
        section.connection = *number;
      }
      options.sections.push_back(section);
      current = options.sections.size() - 1;
      continue;
    }
    const auto space = text.find_first_of(" \t");
    const std::string name = text.substr(0, space);
    const std::string value = space == std::string::npos ? "" : Trim(text.substr(space + 1));
    Behaviour probe;
    if (!ApplySetting(probe, name, value, error)) {
      error = where + error;
      return false;
    }
    if (!current) {
      ApplySetting(options.base, name, value, error);
    } else {
      options.sections[*current].settings.emplace_back(name, value);
    }
  }
  return true;
}

Behaviour BehaviourFor(const HostOptions& options, Protocol protocol, int connection) {
  Behaviour behaviour = options.base;
  std::string unused;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& section : options.sections) {
      const bool matches =
          section.protocol == protocol &&
          (pass == 0 ? section.connection == 0 : section.connection == connection);
      if (!matches) continue;
      for (const auto& [name, value] : section.settings) {
        ApplySetting(behaviour, name, value, unused);
      }
    }
  }
  return behaviour;
}

}  // namespace zepra::tools::host
