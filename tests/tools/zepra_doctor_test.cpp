// zepra doctor against the simulators: every check passes on a sound set-up, and each check
// fails in turn, alone, with its own line, while the others pass.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "tests/tools/doctor_output.h"
#include "tests/tools/running_host.h"
#include "tests/tools/running_terminal.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

struct DoctorRun {
  int status;
  std::string out;
  std::string err;
};

// zepra doctor with `arguments`, in an environment with `environment` added, under
// timeout(1): a doctor that hangs is stopped rather than waited for.
DoctorRun Doctor(const std::map<std::string, std::string>& environment,
                 const std::string& arguments, const std::string& wrapper = "") {
  const std::string folder = MakeTemporaryFolder();
  std::string command = "env";
  for (const auto& [name, value] : environment) command += " '" + name + "=" + value + "'";
  command += " timeout --kill-after=5 60 " + wrapper + std::string(ZEPRA_CLI_PATH) +
             " doctor " + arguments + " 2>" + folder + "/stderr";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "", "cannot start " + command};
  std::string output;
  char chunk[1024];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  const int status = pclose(pipe);
  const std::string errors = ReadFile(folder + "/stderr");
  std::filesystem::remove_all(folder);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, errors};
}

class ZepraDoctor : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(terminal_.ok()) << terminal_.error(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The arguments of a sound set-up, with `changes` (option -> value, or "" to drop it).
  std::string Arguments(RunningHost& host,
                        const std::map<std::string, std::string>& changes = {}) const {
    std::map<std::string, std::string> options = {
        {"--approval-port", std::to_string(host.port(Protocol::kApproval))},
        {"--framed-port", std::to_string(host.port(Protocol::kFramed))},
        {"--settlement-port", std::to_string(host.port(Protocol::kSettlement))},
        {"--approval-request", "'<STX>1200TERM0001 4111111111111111 000000012000<ETX>'"},
        {"--framed-request", "'<STX>0200TERM0001<ETX>'"},
        {"--com", "3"},
        {"--probe", "'<STX>TEST<ETX>'"},
        {"--timeout", "1000"}};
    for (const auto& [option, value] : changes) {
      if (value.empty()) {
        options.erase(option);
      } else {
        options[option] = value;
      }
    }
    std::string text;
    for (const auto& [option, value] : options) text += " " + option + " " + value;
    return text;
  }

  std::map<std::string, std::string> Environment() const {
    return {{"ZEPRA_COM3", terminal_.devicePath()}, {"ZEPRA_TRACE", folder_ + "/trace.log"}};
  }

  std::string folder_ = MakeTemporaryFolder();
  host::HostOptions options_ = AllProtocols();
  RunningTerminal terminal_{terminal::TerminalScript{{"승인 0000"}}};
};

TEST_F(ZepraDoctor, EveryCheckPassesOnASoundSetUp) {
  RunningHost host(options_);
  const DoctorRun run = Doctor(Environment(), Arguments(host));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  for (const std::string& check : kChecks) {
    EXPECT_EQ(Line(run.out, check).first, "ok") << check << "\n" << run.out;
  }
  EXPECT_TRUE(Contains(Line(run.out, "library").second, "-bit, development track keys"))
      << run.out;
  EXPECT_TRUE(Contains(Line(run.out, "terminal").second, "<ACK><STX>승인 0000<ETX>"))
      << run.out;
  EXPECT_FALSE(Contains(run.out, "4111111111111111"));
  EXPECT_TRUE(Contains(Line(run.out, "trace").second, "the library can append to that file"));

  const DoctorRun json = Doctor(Environment(), Arguments(host) + " --json");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out.rfind("{\"command\":\"doctor\",\"checks\":[{\"check\":\"library\"", 0), 0u)
      << json.out;
  EXPECT_TRUE(Contains(json.out, "\"exit_status\":0}")) << json.out;

  const DoctorRun bare = Doctor({}, "--timeout 500");
  EXPECT_EQ(bare.status, 0) << "skipped checks were not asked for: " << bare.out;
  EXPECT_EQ(Line(bare.out, "framed-port").first, "skipped");
  EXPECT_TRUE(Contains(Line(bare.out, "framed-port").second, "give the host's port with"));
}

// Each check fails alone: its line says failed with what to do, the checks that do not
// depend on it still pass, and the exit status is 1.
TEST_F(ZepraDoctor, EachCheckFailsInTurn) {
  const std::string refusing = std::to_string(RefusingLoopbackPort());
  struct Case {
    const char* check;
    std::map<std::string, std::string> changes;
    std::map<std::string, std::string> environment;
    std::vector<std::string> alsoFailing;  // checks that need the one that fails
    const char* says;
  };
  const std::vector<Case> cases = {
      {"approval-port",
       {{"--approval-port", refusing}},
       {},
       {"approval-request"},
       "Connection refused (ECONNREFUSED 111)"},
      {"framed-port",
       {{"--framed-port", refusing}},
       {},
       {"framed-request"},
       "nothing listens there"},
      {"settlement-port", {{"--settlement-port", refusing}}, {}, {}, "Connection refused"},
      {"serial-port",
       {{"--com", "4"}},
       {{"ZEPRA_COM4", folder_ + "/no-such-device"}},
       {},
       "OpenConnection of COM4 (9600 baud, 8 bits, parity N, stop bits 1) failed"},
      {"terminal", {{"--probe", ""}}, {}, {}, "no answer to ENQ within"},
      {"trace",
       {},
       {{"ZEPRA_TRACE", folder_ + "/missing/trace.log"}},
       {},
       "cannot be appended to: No such file or directory"},
  };
  RunningHost host(options_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    std::map<std::string, std::string> environment = Environment();
    for (const auto& [name, value] : c.environment) environment[name] = value;
    const DoctorRun run = Doctor(environment, Arguments(host, c.changes));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(Line(run.out, c.check).first, "failed") << run.out;
    EXPECT_TRUE(Contains(Line(run.out, c.check).second, c.says)) << run.out;
    EXPECT_TRUE(Contains(Line(run.out, c.check).second, " -> ")) << "what to do: " << run.out;
    for (const std::string& check : kChecks) {
      const bool failing =
          check == c.check ||
          std::find(c.alsoFailing.begin(), c.alsoFailing.end(), check) != c.alsoFailing.end();
      if (!failing && !(c.check == std::string("serial-port") && check == "terminal")) {
        EXPECT_EQ(Line(run.out, check).first, "ok") << check << "\n" << run.out;
      }
    }
  }
}

// The requests fail as the host plays it: a closed connection (DataProcess XX05, unknown)
// and four NAKs (wDataProcess "CRC CHECK ERROR").
TEST_F(ZepraDoctor, TheRequestsFailAsTheHostPlaysIt) {
  options_.sections = {{Protocol::kApproval, 0, {{"drop-at", "1"}}},
                       {Protocol::kFramed, 0, {{"nak", "4"}}}};
  RunningHost host(options_);
  const DoctorRun run = Doctor(Environment(), Arguments(host));
  EXPECT_EQ(run.status, 1);
  // The request begins with STX: its failure reply is the text alone, without a code.
  EXPECT_TRUE(Contains(Line(run.out, "approval-request").second,
                       ": Read From Host Error. (outcome unknown: reverse or inquire) -> the "
                       "host may have acted on it"))
      << run.out;
  EXPECT_TRUE(Contains(Line(run.out, "framed-request").second,
                       "CRC CHECK ERROR (outcome unknown: reverse or inquire)"))
      << run.out;
  EXPECT_EQ(Line(run.out, "approval-port").first, "ok") << run.out;
  EXPECT_FALSE(Contains(run.out, "4111111111111111"));
}

// Ping: in a network namespace of the test's own, where the system answers no echo, while
// TCP still works. Needs root (unshare).
TEST(ZepraDoctorPing, FailsWhereNoEchoIsAnswered) {
  if (geteuid() != 0) GTEST_SKIP() << "a network namespace of the test's own needs root";
  const DoctorRun run = Doctor({}, "--timeout 300",
                               "unshare --net sh -c 'ip link set lo up && sysctl -qw "
                               "net.ipv4.icmp_echo_ignore_all=1 && exec \"$0\" \"$@\"' ");
  if (Contains(run.err, "unshare:")) GTEST_SKIP() << run.err;
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(Line(run.out, "ping").first, "failed") << run.out << run.err;
  EXPECT_TRUE(Contains(Line(run.out, "ping").second, "code 11010 (no echo within")) << run.out;
  EXPECT_TRUE(Contains(Line(run.out, "ping").second, "the port checks tell")) << run.out;
}

}  // namespace
}  // namespace zepra::tools::testing
