// Parsing of zepra-host's options and scenario files.
#include "tools/zepra_host/host_options.h"

#include <algorithm>
#include <vector>

#include "tools/common/capture_file.h"
#include "tools/common/command_line.h"
#include "tools/common/input_file.h"
#include "tools/common/tcp.h"

namespace zepra::tools::host {
namespace {

// Turns the command line and scenario files into one HostOptions, and later into the Behaviour of
// a single connection. ParseHostArguments hands a name found in kHostOptions to that row's
// function and other names to ApplySetting on the base behaviour; checks between options wait
// until all are read. LoadScenario tests each setting at once but keeps those of a section as
// text, and BehaviourFor applies them to a copy of the base once the connection's number is known.
// Parsing must therefore be finished before BehaviourFor is called.
std::optional<Protocol> ProtocolNamed(const std::string& name) {
  if (name == "approval") return Protocol::kApproval;
  if (name == "framed") return Protocol::kFramed;
  if (name == "settlement") return Protocol::kSettlement;
  return std::nullopt;
}

// The carriage return counts as a blank, so scenario files with CR LF line ends read the same. A
// text of blanks alone gives an empty string.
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
         "byte and logs both directions. A tap listens only while its real host takes\n"
         "connections (it tries the host at its start, and every second while the host is\n"
         "away), so the library's connection fails as it would without the tap.\n\n"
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
         "  --forward HOST:PORT  the same for the one protocol whose port is named\n"
         "  --replay TRANSCRIPT  serve the host's messages of a recorded transcript (text or\n"
         "                       JSON lines) back, one recorded connection per connection\n"
         "  --address A          listen on IPv4 address A (default 127.0.0.1)\n"
         "  --inbox DIR          keep the files the library sends in DIR\n"
         "  --outbox DIR         serve the files the library asks for from DIR\n"
         "  --transcript FILE    write the transcript to FILE (default standard output)\n"
         "  --transcript-format text|json\n"
         "                       readable text (default), or one JSON object per line\n"
         "  --pcap FILE          also write the relayed connections to FILE as a network\n"
         "                       capture (pcapng, replaced when it exists) for Wireshark\n"
         "                       with tools/wireshark/zepra.lua; card data masked as in\n"
         "                       the transcript\n"
         "  --show-card-data     write the capture's bytes as they crossed, card data in\n"
         "                       clear (test cards only; the transcript stays masked)\n"
         "  --ports-file FILE    write the ports in use to FILE (\"approval=P\" lines)\n"
         "  --connections N      stop after N connections\n"
         "  --scenario FILE      settings per protocol and connection, as \"Testing\n"
         "                       against the simulators\" in the integration guide shows\n"
         "                       (share/doc/zepra/ on Linux, docs/ of the Windows zip)\n"
         "  --version            the version of this build\n"
         "  --help               this text\n\n"
         "Behaviour, for every connection (as --name or --name VALUE):\n" +
         std::string(SettingsHelp());
}

bool ParseUpstream(const std::string& text, Upstream& upstream) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || !IsDottedIpv4(text.substr(0, colon))) return false;
  const auto port = WholeNumber(std::string_view(text).substr(colon + 1), 1, 65535);
  if (!port) return false;
  upstream = Upstream{text.substr(0, colon), static_cast<std::uint16_t>(*port)};
  return true;
}

namespace {

// Port 0 is a valid value and lets the system pick, so whether a port was named is told by the
// optional having a value, not by the number. The unused error parameter makes the signature fit
// ApplyHostOption.
template <auto Member>
bool SetPort(HostOptions& options, std::string_view value, std::string&) {
  const auto number = WholeNumber(value, 0, 65535);
  if (number) options.*Member = static_cast<std::uint16_t>(*number);
  return number.has_value();
}

// One function per protocol, chosen at compile time, so the table needs no extra column. Giving
// the option again replaces the earlier address.
template <Protocol kProtocol>
bool SetForward(HostOptions& options, std::string_view value, std::string&) {
  Upstream upstream;
  if (!ParseUpstream(std::string(value), upstream)) return false;
  options.forwards[kProtocol] = upstream;
  return true;
}

using ApplyHostOption = bool (*)(HostOptions&, std::string_view value, std::string& error);

// The options of the program itself, each with the form its value takes; every other name
// is a setting of the behaviour (host_behaviour.h).
struct HostOption {
  OptionRule rule;
  ApplyHostOption apply;
};
const HostOption kHostOptions[] = {
    {Valued("approval-port", "a port number 0 to 65535"), &SetPort<&HostOptions::approvalPort>},
    {Valued("framed-port", "a port number 0 to 65535"), &SetPort<&HostOptions::framedPort>},
    {Valued("settlement-port", "a port number 0 to 65535"),
     &SetPort<&HostOptions::settlementPort>},
    {Valued("approval-forward", "HOST:PORT, HOST a dotted IPv4 address (10.0.0.5:9100)"),
     &SetForward<Protocol::kApproval>},
    {Valued("framed-forward", "HOST:PORT, HOST a dotted IPv4 address (10.0.0.5:9101)"),
     &SetForward<Protocol::kFramed>},
    {Valued("settlement-forward", "HOST:PORT, HOST a dotted IPv4 address (10.0.0.5:9102)"),
     &SetForward<Protocol::kSettlement>},
    {Valued("forward", "HOST:PORT, HOST a dotted IPv4 address (10.0.0.5:9100)"),
     [](HostOptions& o, std::string_view v, std::string&) {
       o.forwardServed.emplace();
       return ParseUpstream(std::string(v), *o.forwardServed);
     }},
    {Valued("address", "a dotted IPv4 address (127.0.0.1)"),
     [](HostOptions& o, std::string_view v, std::string&) {
       o.address = v;
       return IsDottedIpv4(o.address);
     }},
    {Valued("replay", "a transcript file"), &KeepText<&HostOptions::replayPath>},
    {Valued("inbox", "a folder"), &KeepText<&HostOptions::inbox>},
    {Valued("outbox", "a folder"), &KeepText<&HostOptions::outbox>},
    {Valued("transcript", "a file"), &KeepText<&HostOptions::transcriptPath>},
    {Valued("transcript-format", "text or json"),
     [](HostOptions& o, std::string_view v, std::string&) {
       return ParseTranscriptFormat(v, o.transcriptFormat);
     }},
    {Valued("pcap", "a file"), &KeepText<&HostOptions::capturePath>},
    {Flag("show-card-data"),
     [](HostOptions& o, std::string_view, std::string&) {
       o.showCardData = true;
       return true;
     }},
    {Valued("ports-file", "a file"), &KeepText<&HostOptions::portsFile>},
    {Valued("connections", "a count 0 to 65535"),
     [](HostOptions& o, std::string_view v, std::string&) {
       const auto count = WholeNumber(v, 0, 65535);
       if (count) o.connectionLimit = static_cast<int>(*count);
       return count.has_value();
     }},
    {Valued("scenario", "a scenario file"),
     [](HostOptions& o, std::string_view v, std::string& error) {
       return LoadScenario(std::string(v), o, error);
     }},
};

// Has to stay below kHostOptions, as variables in one file are initialised in the order they are
// defined. The index of a rule is used on that table again, so both must keep the same order.
const auto kHostRules = RulesOf(kHostOptions);

bool HostSettingTakesValue(std::string_view name) { return SettingTakesValue(name); }

// --forward: the relay of the one protocol served. With more ports it would be a guess
// which of them the real host at that address serves, so it is refused.
bool ResolveForwardServed(HostOptions& options, std::string& error) {
  if (!options.forwardServed) return true;
  std::vector<Protocol> served;
  if (options.approvalPort) served.push_back(Protocol::kApproval);
  if (options.framedPort) served.push_back(Protocol::kFramed);
  if (options.settlementPort) served.push_back(Protocol::kSettlement);
  if (served.size() != 1) {
    error =
        "--forward relays the one protocol served: name one port, or use "
        "--approval-forward, --framed-forward, --settlement-forward";
    return false;
  }
  options.forwards.try_emplace(served.front(), *options.forwardServed);
  return true;
}

// The checks between options, once all are read.
bool OptionsAgree(HostOptions& options, std::string& error) {
  if (!options.approvalPort && !options.framedPort && !options.settlementPort) {
    error = "name at least one port (--approval-port, --framed-port, --settlement-port)";
    return false;
  }
  if (!ResolveForwardServed(options, error)) return false;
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
  if (!options.capturePath.empty() && options.forwards.empty()) {
    error =
        "--pcap is for a tap: name the real host with --approval-forward, "
        "--framed-forward, --settlement-forward or --forward";
    return false;
  }
  return CaptureOptionsAgree(options.capturePath, options.showCardData, options.transcriptPath,
                             error);
}

}  // namespace

bool ParseHostArguments(const std::vector<std::string>& arguments, HostOptions& options,
                        HostRequest& request, std::string& error) {
  const CommandLineGrammar grammar{CommandLineStyle::kProgram, kHostRules,
                                   &HostSettingTakesValue};
  const auto take = [&](const GivenOption& given, std::string& takeError) {
    // No rule means that the name is not in kHostOptions, so it is tried as a behaviour setting:
    // --inbox goes to the table, --decline to the base behaviour that every connection starts
    // from.
    if (given.rule == nullptr)
      return ApplySetting(options.base, given.name, given.value, takeError);
    return kHostOptions[given.index].apply(options, given.value, takeError);
  };
  if (!ReadProgramCommandLine(arguments, grammar, take, request, error)) return false;
  // Any request other than a run skips the checks between options, so it needs no port.
  return request != ProgramRequest::kRun || OptionsAgree(options, error);
}

namespace {

// The line without its comment: "#" at the start of the line or after a blank starts one
// (a "#" within a word, as in a reply text, does not).
std::string Uncommented(const std::string& line) {
  // In "reply A#B # note" the first "#" follows a letter and is passed over; the second follows a
  // blank, which leaves "reply A#B " for Trim to finish. A reply text therefore cannot hold a "#"
  // after a blank.
  for (std::size_t hash = line.find('#'); hash != std::string::npos;
       hash = line.find('#', hash + 1)) {
    if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t')
      return line.substr(0, hash);
  }
  return line;
}

// "[approval]" (every connection of the protocol) or "[framed 2]" (its second one); false
// with `error` naming the mistake.
bool ReadSectionHeading(const std::string& text, ScenarioSection& section, std::string& error) {
  // The caller passes only text that starts with "[", so it is not empty. Once the last character
  // is "]" there are at least two, and the subtraction below cannot wrap around.
  if (text.back() != ']') {
    error = "a section ends with ]";
    return false;
  }
  const std::string inside = Trim(text.substr(1, text.size() - 2));
  // "[framed 2]" splits into framed and 2. In "[framed]" there is no space, the whole text is the
  // name, and the connection stays 0, which stands for all of them.
  const auto space = inside.find(' ');
  const auto protocol = ProtocolNamed(inside.substr(0, space));
  if (!protocol) {
    error = "sections are approval, framed or settlement";
    return false;
  }
  section.protocol = *protocol;
  if (space == std::string::npos) return true;
  // Starts at 1 because 0 already means every connection.
  const auto number = WholeNumber(Trim(inside.substr(space + 1)), 1, 65535);
  if (!number) {
    error = "a connection number is 1 or more";
    return false;
  }
  section.connection = static_cast<int>(*number);
  return true;
}

}  // namespace

bool LoadScenario(const std::string& path, HostOptions& options, std::string& error) {
  std::string text;
  return ReadInputFile(path, kLongestSettingsFile, "the scenario", text, error) &&
         ParseScenario(text, path, options, error);
}

bool ParseScenario(std::string_view scenario, const std::string& name, HostOptions& options,
                   std::string& error) {
  int lineNumber = 0;
  std::optional<std::size_t> current;  // index: the vector grows while reading
  for (std::size_t at = 0; at < scenario.size();) {
    const std::size_t end = std::min(scenario.find('\n', at), scenario.size());
    const std::string line(scenario.substr(at, end - at));
    at = end + 1;
    ++lineNumber;
    const std::string text = Trim(Uncommented(line));
    const std::string where = name + ":" + std::to_string(lineNumber) + ": ";
    if (text.empty() || text[0] == '#') continue;
    if (text.front() == '[') {
      ScenarioSection section;
      if (!ReadSectionHeading(text, section, error)) {
        error = where + error;
        return false;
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

// Expects connection numbers from 1; with 0 the sections for all connections would be applied
// twice.
Behaviour BehaviourFor(const HostOptions& options, Protocol protocol, int connection) {
  Behaviour behaviour = options.base;
  std::string unused;
  // Two passes make the numbered section win wherever it stands in the file. With "delay 100"
  // under [approval] and "delay 500" under [approval 2], connection 1 waits 100 ms and connection
  // 2 waits 500 ms, even if [approval 2] comes first. Within one pass, the later section wins.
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
