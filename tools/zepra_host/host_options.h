// Command line and scenario file of zepra-host.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/common/program_start.h"
#include "tools/common/tcp.h"
#include "tools/common/transcript.h"
#include "tools/zepra_host/host_behaviour.h"

namespace zepra::tools::host {

enum class Protocol { kApproval, kFramed, kSettlement };

const char* ProtocolName(Protocol protocol);

constexpr StreamProtocol StreamOf(Protocol protocol) {
  return protocol == Protocol::kApproval ? StreamProtocol::kApproval
         : protocol == Protocol::kFramed ? StreamProtocol::kFramed
                                         : StreamProtocol::kSettlement;
}

// Settings that apply to the connections of one protocol: all of them (connection 0) or
// only its n-th connection.
struct ScenarioSection {
  Protocol protocol = Protocol::kApproval;
  int connection = 0;
  std::vector<std::pair<std::string, std::string>> settings;
};

// The real host a protocol's connections are relayed to.
struct Upstream {
  std::string address;  // dotted IPv4
  std::uint16_t port = 0;
};

struct HostOptions {
  std::string address = "127.0.0.1";
  std::optional<std::uint16_t> approvalPort;
  std::optional<std::uint16_t> framedPort;
  std::optional<std::uint16_t> settlementPort;
  std::map<Protocol, Upstream> forwards;  // relayed protocols: no simulation, a tap
  std::optional<Upstream> forwardServed;  // --forward: for the one protocol served
  std::string replayPath;                 // a transcript whose host messages are served back
  std::string inbox;                      // folder for files the library sends ("" : not kept)
  std::string outbox;                     // folder of files the library may fetch
  std::string transcriptPath;             // "" : standard output
  TranscriptFormat transcriptFormat = TranscriptFormat::kText;
  std::string capturePath;    // --pcap: the relayed connections as a capture
  bool showCardData = false;  // the capture's bytes as they crossed, unmasked
  // The longest a tap waits for its real host to answer a connection: the library's limit.
  int upstreamConnectLimitMs = kConnectLimitMs;
  std::string portsFile;    // where the ports in use are written, for scripts
  int connectionLimit = 0;  // stop after this many connections (0: run until stopped)
  Behaviour base;           // from the command line: every connection
  std::vector<ScenarioSection> sections;
};

using HostRequest = ProgramRequest;

// Parses the arguments (without the program name). False with `error` set on a mistake.
bool ParseHostArguments(const std::vector<std::string>& arguments, HostOptions& options,
                        HostRequest& request, std::string& error);

// Reads a scenario file (a regular file of at most kLongestSettingsFile bytes) into
// options.sections. Lines: "# comment" (also after a blank at the end of a line),
// "[approval]" or "[framed 2]" (a section for the protocol's connections, or its n-th
// connection), "setting value". Settings before any section apply to every connection.
bool LoadScenario(const std::string& path, HostOptions& options, std::string& error);
// The same from the scenario's text; `name` names it in errors.
bool ParseScenario(std::string_view text, const std::string& name, HostOptions& options,
                   std::string& error);

// The behaviour of the n-th connection (from 1) of `protocol`: the command line's, then the
// scenario's sections for all its connections, then those for connection n.
Behaviour BehaviourFor(const HostOptions& options, Protocol protocol, int connection);

// "HOST:PORT" with a dotted IPv4 host; false when it is not.
bool ParseUpstream(const std::string& text, Upstream& upstream);

std::string HostUsage();

}  // namespace zepra::tools::host
