// zepra ping: one ICMP echo through PingHost.
#include <arpa/inet.h>

#include <cstdio>

#include "tools/zepra_cli/commands.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

int RunPing(const std::vector<std::string>& words) {
  Arguments arguments;
  if (auto done = ParseOrExplain(kPingCommand, words, {"timeout"}, {}, arguments)) return *done;
  const auto timeout = arguments.Number("timeout", 1000);
  in_addr address{};
  if (arguments.positionals().size() != 1 || !timeout || *timeout < 0 ||
      inet_pton(AF_INET, arguments.positionals()[0].c_str(), &address) != 1) {
    std::fprintf(stderr, "zepra ping: give one IPv4 address\n%s", kPingCommand.usage);
    return kMisuse;
  }
  // PingHost takes the address in network byte order, as inet_pton leaves it.
  const unsigned int code = PingHost(address.s_addr, static_cast<unsigned int>(*timeout));
  std::printf("PingHost %s: platform code %u%s\n", arguments.positionals()[0].c_str(), code,
              code == 0 ? " (the echo was answered)" : "");
  return code == 0 ? kSuccess : kFailure;
}

}  // namespace

const Command kPingCommand = {
    "ping", "one ICMP echo to a host (PingHost)",
    "usage: zepra ping [--timeout MS] ADDRESS\n"
    "  Sends one echo to the IPv4 ADDRESS, waits up to MS milliseconds (default 1000) and\n"
    "  prints the platform code PingHost returns; exit status 0 only for code 0.\n",
    RunPing};

}  // namespace zepra::tools::cli
