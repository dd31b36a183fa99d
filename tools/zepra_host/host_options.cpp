// Parsing of zepra-host's options and scenario files.
#include "tools/zepra_host/host_options.h"

#include <charconv>
#include <fstream>

#include "tools/common/tcp.h"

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
  return "Usage: zepra-host [options]\n"
         "Simulates the card-approval host for ZEPRA: the approval exchange, the framed\n"
         "exchange and both settlement-file conversations, with a transcript of every\n"
         "message (card numbers masked, track data hidden). With --approval-forward and the\n"
         "like it is a tap instead: it relays each connection to the real host byte for\n"
         "byte and logs both directions.\n\n"
         "Options:\n"
         "  --approval-port P    serve the approval exchange (DataProcess) on port P\n"
         "  --framed-port P      serve the framed exchange (wDataProcess) on port P\n"
         "  --settlement-port P  serve file send and receive (EDISendDataProcess,\n"
         "                       EDIRecvDataProcess) on port P; port 0 lets the system pick\n"
         "  --approval-forward HOST:PORT\n"
         "                       relay each approval connection to the real host at the IPv4\n"
         "                       address HOST, changing nothing, and log both directions\n"
         "  --framed-forward HOST:PORT\n"
         "                       the same for the framed exchange\n"
         "  --settlement-forward HOST:PORT\n"
         "                       the same for the settlement files\n"
         "  --replay TRANSCRIPT  serve the host's messages of a recorded transcript (text or\n"
         "                       JSON lines) back, one recorded connection per connection\n"
         "  --address A          listen on IPv4 address A (default 127.0.0.1)\n"
         "  --inbox DIR          keep the files the library sends in DIR\n"
         "  --outbox DIR         serve the files the library asks for from DIR\n"
         "  --transcript FILE    write the transcript to FILE (default standard output)\n"
         "  --transcript-format text|json\n"
         "                       readable text (default), or one JSON object per line\n"
         "  --ports-file FILE    write the ports in use to FILE (\"approval=P\" lines)\n"
         "  --connections N      stop after N connections\n"
         "  --scenario FILE      settings per protocol and connection (see README)\n"
         "  --version            the version of this build\n"
         "  --help               this text\n\n"
         "Behaviour, for every connection (as --name or --name VALUE):\n" +
         std::string(SettingsHelp());
}

bool ParseUpstream(const std::string& text, Upstream& upstream) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || !IsDottedIpv4(text.substr(0, colon))) return false;
  std::optional<std::uint16_t> port;
  if (!ParsePort(text.substr(colon + 1), port) || *port == 0) return false;
  upstream = Upstream{text.substr(0, colon), *port};
  return true;
}

bool ParseHostArguments(const std::vector<std::string>& arguments, HostOptions& options,
                        HostRequest& request, std::string& error) {
  request = HostRequest::kRun;
  // The options of the program itself, each with the form its value takes.
  static const std::map<std::string, const char*> kValued = {
      {"approval-port", "a port number 0 to 65535"},
      {"framed-port", "a port number 0 to 65535"},
      {"settlement-port", "a port number 0 to 65535"},
      {"approval-forward", "HOST:PORT, HOST a dotted IPv4 address (10.0.0.5:9100)"},
      {"framed-forward", "HOST:PORT, HOST a dotted IPv4 address (10.0.0.5:9101)"},
      {"settlement-forward", "HOST:PORT, HOST a dotted IPv4 address (10.0.0.5:9102)"},
      {"address", "a dotted IPv4 address (127.0.0.1)"},
      {"replay", "a transcript file"},
      {"inbox", "a folder"},
      {"outbox", "a folder"},
      {"transcript", "a file"},
      {"transcript-format", "text or json"},
      {"ports-file", "a file"},
      {"connections", "a count 0 to 65535"},
      {"scenario", "a scenario file"}};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      request = HostRequest::kHelp;
      return true;
    }
    if (argument == "--version") {
      request = HostRequest::kVersion;
      return true;
    }
    if (argument.rfind("--", 0) != 0) {
      error = "unexpected argument \"" + argument + "\"";
      return false;
    }
    const std::string name = argument.substr(2);
    const auto own = kValued.find(name);
    const bool takesValue = own != kValued.end() || SettingTakesValue(name);
    std::string value;
    if (takesValue) {
      if (i + 1 >= arguments.size()) {
        error =
            argument + " needs a value" +
            (own != kValued.end() ? std::string(": expected ") + own->second : std::string());
        return false;
      }
      value = arguments[++i];
    }
    if (own == kValued.end()) {
      if (!ApplySetting(options.base, name, value, error)) return false;
      continue;
    }
    bool good = true;
    Upstream upstream;
    if (name == "approval-port") {
      good = ParsePort(value, options.approvalPort);
    } else if (name == "framed-port") {
      good = ParsePort(value, options.framedPort);
    } else if (name == "settlement-port") {
      good = ParsePort(value, options.settlementPort);
    } else if (name == "approval-forward" || name == "framed-forward" ||
               name == "settlement-forward") {
      good = ParseUpstream(value, upstream);
      const Protocol protocol = name == "approval-forward" ? Protocol::kApproval
                                : name == "framed-forward" ? Protocol::kFramed
                                                           : Protocol::kSettlement;
      if (good) options.forwards[protocol] = upstream;
    } else if (name == "address") {
      good = IsDottedIpv4(value);
      options.address = value;
    } else if (name == "replay") {
      options.replayPath = value;
    } else if (name == "inbox") {
      options.inbox = value;
    } else if (name == "outbox") {
      options.outbox = value;
    } else if (name == "transcript") {
      options.transcriptPath = value;
    } else if (name == "transcript-format") {
      good = ParseTranscriptFormat(value, options.transcriptFormat);
    } else if (name == "ports-file") {
      options.portsFile = value;
    } else if (name == "connections") {
      std::optional<std::uint16_t> count;
      good = ParsePort(value, count);
      if (good) options.connectionLimit = *count;
    } else if (name == "scenario") {
      if (!LoadScenario(value, options, error)) return false;
    }
    if (!good) {
      error = "bad value \"" + value + "\" for " + argument + ": expected " + own->second;
      return false;
    }
  }
  if (!options.approvalPort && !options.framedPort && !options.settlementPort) {
    error = "name at least one port (--approval-port, --framed-port, --settlement-port)";
    return false;
  }
  for (const auto& [protocol, upstream] : options.forwards) {
    const bool served = protocol == Protocol::kApproval ? options.approvalPort.has_value()
                        : protocol == Protocol::kFramed ? options.framedPort.has_value()
                                                        : options.settlementPort.has_value();
    if (!served) {
      error = std::string("--") + ProtocolName(protocol) + "-forward needs --" +
              ProtocolName(protocol) + "-port, the port the library connects to";
      return false;
    }
  }
  if (!options.replayPath.empty() && !options.forwards.empty()) {
    error = "--replay serves recorded messages; it cannot relay to a host as well";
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
