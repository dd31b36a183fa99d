// zepra.exe doctor over ZEPRA.dll under Wine, on a linked pair of COM ports (run through
// scripts/wine-serial-pair): every check passes against the host simulator and a terminal
// on the other port; then every check fails at once, each on its own line. One Wine process
// per run: each start costs seconds.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/terminal_peer.h"
#include "tests/tools/doctor_output.h"
#include "tests/tools/running_host.h"
#include "tests/tools/windows_process.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

TEST(ZepraExeDoctor, EveryCheckPassesThenEachFails) {
  const std::string folder = MakeTemporaryFolder();
  RunningHost host(AllProtocols());
  std::string problem;
  const auto terminal = zepra::testing::OpenTerminalPeer(3, &problem);
  ASSERT_TRUE(terminal) << problem;
  // The probe: STX, TEST, ETX and its LRC; the answer: ACK and a message.
  std::thread answering([&] {
    if (terminal->Receive(7, 30000).size() == 7) {
      terminal->Send({0x06, 0x02, 'O', 'K', 0x03});
    }
  });
  const ProgramRun sound = RunBesideTest(
      "zepra.exe",
      {"doctor", "--approval-port", std::to_string(host.port(Protocol::kApproval)),
       "--framed-port", std::to_string(host.port(Protocol::kFramed)), "--settlement-port",
       std::to_string(host.port(Protocol::kSettlement)), "--approval-request",
       "1200TERM0001 4111111111111111 000000012000<ETX>", "--framed-request",
       "<STX>0200TERM0001<ETX>", "--com", "3", "--probe", "<STX>TEST<ETX>", "--timeout",
       "5000"},
      120000, {"ZEPRA_TRACE=" + folder + "\\trace.log"});
  answering.join();
  EXPECT_EQ(sound.status, 0) << sound.out << sound.err;
  for (const std::string& check : kChecks) {
    EXPECT_EQ(Line(sound.out, check).first, "ok") << check << "\n" << sound.out;
  }
  EXPECT_TRUE(Contains(Line(sound.out, "library").second, "ZEPRA.dll: version ")) << sound.out;
  // zepra.exe and its DLL have the bitness of this build, as the test has.
  EXPECT_TRUE(
      Contains(Line(sound.out, "library").second, std::to_string(sizeof(void*) * 8) + "-bit"))
      << sound.out;
  EXPECT_TRUE(Contains(Line(sound.out, "terminal").second, "<ACK><STX>OK<ETX>")) << sound.out;
  EXPECT_FALSE(Contains(sound.out, "4111111111111111"));

  const std::string refusing = std::to_string(RefusingLoopbackPort());
  const ProgramRun broken = RunBesideTest(
      "zepra.exe",
      {"doctor", "--approval-port", refusing, "--framed-port", refusing, "--settlement-port",
       refusing, "--approval-request", "1200TERM0001<ETX>", "--com", "9", "--timeout", "1000"},
      120000, {"ZEPRA_TRACE=" + folder + "\\missing\\trace.log"});
  EXPECT_EQ(broken.status, 1) << broken.out << broken.err;
  for (const char* check :
       {"approval-port", "framed-port", "settlement-port", "serial-port", "trace"}) {
    EXPECT_EQ(Line(broken.out, check).first, "failed") << check << "\n" << broken.out;
    EXPECT_TRUE(Contains(Line(broken.out, check).second, " -> ")) << broken.out;
  }
  EXPECT_TRUE(Contains(Line(broken.out, "approval-request").second,
                       "reply code XX03, Open Socket Error. (not sent: safe to retry)"))
      << broken.out;
  EXPECT_TRUE(Contains(Line(broken.out, "approval-port").second, "WSAECONNREFUSED"))
      << broken.out;
  EXPECT_EQ(Line(broken.out, "terminal").first, "skipped") << broken.out;
  EXPECT_EQ(Line(broken.out, "framed-request").first, "skipped") << broken.out;
}

}  // namespace
}  // namespace zepra::tools::testing
