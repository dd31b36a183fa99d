// zepra ping: one ICMP echo through PingHost.
#include <cstdio>
#include <cstring>

#include "tools/common/tcp.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/commands.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

// The options of the command, besides --help and --json.
constexpr OptionRule kPingOptions[] = {Valued("timeout")};

// A dotted IPv4 address in network byte order: its four bytes in their order in memory.
unsigned int NetworkOrder(const std::string& address) {
  // Relies on RunPing having passed the text through IsDottedIpv4: digits and ranges are not
  // checked again here.
  unsigned char bytes[4] = {};
  std::size_t at = 0;
  for (unsigned char& byte : bytes) {
    unsigned value = 0;
    // Builds one part digit by digit up to the dot or the end: "10" gives 1, then 1 * 10 + 0 = 10.
    while (at < address.size() && address[at] != '.')
      value = value * 10 + (address[at++] - '0');
    byte = static_cast<unsigned char>(value);
    // Steps over the dot. After the last part it moves past the end, where the size test comes
    // before any access.
    ++at;
  }
  unsigned int word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

int RunPing(const std::vector<std::string>& words) {
  Arguments arguments;
  if (auto done = ParseOrExplain(kPingCommand, words, kPingOptions, arguments)) return *done;
  std::string error;
  const auto timeout =
      NumberOption(arguments, "timeout", 0, 3600000, 1000, error, "milliseconds 0 to 3600000");
  if (!timeout) return UsageError(kPingCommand, error);
  // The count is tested first, so element 0 exists when it is looked at.
  if (arguments.positionals().size() != 1 || !IsDottedIpv4(arguments.positionals()[0])) {
    return UsageError(
        kPingCommand,
        "give one dotted IPv4 address such as 10.0.0.5 (PingHost looks up no names)");
  }
  const OutputMode mode{arguments.Has("json"), false};
  const std::string& address = arguments.positionals()[0];
  const unsigned int code =
      PingHost(NetworkOrder(address), static_cast<unsigned int>(*timeout));
  const std::string line = "PingHost " + address + ": platform code " + std::to_string(code) +
                           (code == 0 ? " (the echo was answered)" : "");
  if (code == 0) {
    PrintLine(mode, line);
  } else {
    PrintError("zepra ping: " + line);
  }
  JsonObject json;
  json.Add("command", "ping").Add("address", address).Add("code", static_cast<long long>(code));
  // Any code but 0 gives kNotSent, here and in the return below, so the JSON and the process
  // agree.
  json.Add("exit_status", code == 0 ? kComplete : kNotSent);
  PrintJson(mode, json);
  return code == 0 ? kComplete : kNotSent;
}

}  // namespace

// Defined after RunPing because it holds its address; RunPing itself names the command through the
// declaration in commands.h.
const Command kPingCommand = {
    "ping", "one ICMP echo to a host (PingHost)",
    "usage: zepra ping [--timeout MS] [--json] ADDRESS\n"
    "  Sends one echo to the IPv4 ADDRESS, waits up to MS milliseconds (default 1000) and\n"
    "  prints the platform code PingHost returns; exit status 0 only for code 0.\n",
    RunPing};

}  // namespace zepra::tools::cli
