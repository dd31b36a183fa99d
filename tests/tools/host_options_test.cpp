// zepra-host's options and scenario files: per-protocol and per-connection behaviour.
#include "tools/zepra_host/host_options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/tools/running_host.h"
#include "tools/common/check_codes.h"

namespace zepra::tools::host {
namespace {

// Settings from four places meet in one connection's behaviour: the command line (--decline), the
// scenario's lines above its first section (delay 5), a protocol's section ([framed]) and a
// numbered one ([framed 2]). BehaviourFor takes the protocol and a connection number counted from
// 1.
TEST(HostOptions, ScenarioLayersOverTheCommandLine) {
  const std::string folder = testing::MakeTemporaryFolder();
  const std::string path = folder + "/scenario.txt";
  // The unnamed stream closes at the end of this statement, so the whole file is written before
  // ParseHostArguments reads it. Some lines end in a # remark, which must not become part of a
  // value or a section name.
  std::ofstream(path) << "# a mixed session\n"
                         "delay 5\n"
                         "[framed]   # every framed connection\n"
                         "nak 2      # two NAKs\n"
                         "[framed 2]\n"
                         "nak 0\n"
                         "bad-check 1\n"
                         "[settlement 3]\n"
                         "ft09 0001@2\n"
                         "[approval 2]\n"
                         "drop-at 1\n";
  HostOptions options;
  HostRequest request = HostRequest::kRun;
  std::string error;
  ASSERT_TRUE(ParseHostArguments({"--framed-port", "0", "--decline", "--scenario", path},
                                 options, request, error))
      << error;
  const Behaviour first = BehaviourFor(options, Protocol::kFramed, 1);
  EXPECT_EQ(first.naks, 2);
  EXPECT_EQ(first.badChecks, 0);
  EXPECT_EQ(first.delayMs, 5);
  EXPECT_EQ(first.verdict, Verdict::kDecline);
  // The nak 0 of [framed 2] replaces the 2 of [framed], so an explicit zero has to count as a
  // setting, not as an absent one.
  const Behaviour second = BehaviourFor(options, Protocol::kFramed, 2);
  EXPECT_EQ(second.naks, 0);
  EXPECT_EQ(second.badChecks, 1);
  const Behaviour settlement = BehaviourFor(options, Protocol::kSettlement, 3);
  // Stops the test when ft09 is empty, because the next lines dereference it. The setting 0001@2
  // splits at the @ into code 0001 and position 2.
  ASSERT_TRUE(settlement.ft09.has_value());
  EXPECT_EQ(settlement.ft09->code, "0001");
  EXPECT_EQ(settlement.ft09->at, 2);
  EXPECT_FALSE(BehaviourFor(options, Protocol::kSettlement, 2).ft09.has_value());
  EXPECT_EQ(BehaviourFor(options, Protocol::kApproval, 2).dropAt, 1);
  EXPECT_EQ(BehaviourFor(options, Protocol::kApproval, 1).dropAt, 0);
}

TEST(HostOptions, MistakesAreNamed) {
  struct Case {
    std::vector<std::string> arguments;
    // Part of the expected message, looked for anywhere in the error text.
    const char* error;
  };
  // Some rows fail on a single value, such as 70000 above the limit of 65535. Others hold good
  // values that do not go together, such as --forward with two ports, where the protocol to relay
  // would be ambiguous.
  const Case cases[] = {
      {{}, "name at least one port"},
      {{"--approval-port", "70000"},
       "bad value \"70000\" for --approval-port: expected a port number 0 to 65535"},
      {{"--approval-port", "0", "--nak", "x"}, "bad value \"x\" for nak: expected a count"},
      {{"--approval-port", "0", "--ft09", "01@1"}, "expected CODE@N"},
      {{"--approval-port", "0", "--frobnicate", "1"}, "unknown setting"},
      {{"--approval-port"}, "--approval-port needs a value: expected a port number"},
      {{"--approval-port", "0", "--approval-forward", "payhost:9100"},
       "bad value \"payhost:9100\" for --approval-forward: expected HOST:PORT, HOST a dotted "
       "IPv4 address"},
      {{"--approval-port", "0", "--framed-forward", "10.0.0.5:9101"},
       "--framed-forward needs --framed-port"},
      {{"--approval-port", "0", "--transcript-format", "xml"}, "expected text or json"},
      {{"--approval-port", "0", "--framed-port", "0", "--forward", "10.0.0.5:9100"},
       "--forward relays the one protocol served"},
      {{"--approval-port", "0", "--pcap", "tap.pcapng"}, "--pcap is for a tap"},
      {{"--approval-port", "0", "--forward", "10.0.0.5:9100", "--show-card-data"},
       "--show-card-data is for the capture: give --pcap FILE"},
      {{"--approval-port", "0", "--forward", "10.0.0.5:9100", "--pcap", "tap.log",
        "--transcript", "tap.log"},
       "--pcap names the transcript's file"},
  };
  for (const auto& c : cases) {
    // Fresh for each row, so nothing a failed parse left behind reaches the next one.
    HostOptions options;
    HostRequest request = HostRequest::kRun;
    std::string error;
    EXPECT_FALSE(ParseHostArguments(c.arguments, options, request, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// --forward names no protocol, so the target must be filed under the one whose port was given.
TEST(HostOptions, ForwardRelaysTheOneProtocolServed) {
  // The first element spells out std::pair because the bare braces after it give the list no type
  // to deduce.
  for (const auto& [port, protocol] : {std::pair{"--approval-port", Protocol::kApproval},
                                       {"--framed-port", Protocol::kFramed},
                                       {"--settlement-port", Protocol::kSettlement}}) {
    HostOptions options;
    HostRequest request = HostRequest::kRun;
    std::string error;
    ASSERT_TRUE(ParseHostArguments({port, "9100", "--forward", "10.0.0.5:9200"}, options,
                                   request, error))
        << error;
    ASSERT_EQ(options.forwards.size(), 1u) << port;
    EXPECT_EQ(options.forwards.at(protocol).address, "10.0.0.5");
    // The served port is 9100 and the target's 9200, so mixing them up fails here.
    EXPECT_EQ(options.forwards.at(protocol).port, 9200);
  }
}

TEST(CheckCodes, PublishedCheckValue) {
  EXPECT_EQ(Crc16Xmodem("123456789"), 0x31C3);
  EXPECT_EQ(Crc16Xmodem(""), 0x0000);
  // Step by step: 0x31 ^ 0x32 = 0x03, ^ 0x33 = 0x30, ^ 0x03 = 0x33.
  EXPECT_EQ(XorOf("\x31\x32\x33\x03"), 0x33);
}

}  // namespace
}  // namespace zepra::tools::host
