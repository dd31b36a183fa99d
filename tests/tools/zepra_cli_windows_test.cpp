// zepra.exe over ZEPRA.dll under Wine: the host exchanges and file transfers against the
// host simulator, and the computations, with their outcomes as exit statuses.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/tools/running_host.h"
#include "tests/tools/windows_process.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

// Takes zepra.exe once through each host protocol and two of the computations, checking the exit
// status and the output of each run. RunBesideTest() starts it from the test's folder, with the
// simulator running inside the test. The runs share that host and one folder, so their order
// counts: the second approval is the one that loses its connection, and the file received is
// compared with the one sent.
TEST(ZepraExe, HostExchangesFileTransfersAndComputations) {
  const std::string folder = MakeTemporaryFolder();
  host::HostOptions options = AllProtocols();
  options.inbox = folder;
  options.outbox = folder;
  options.sections = {{Protocol::kApproval, 2, {{"drop-at", "1"}}}};
  RunningHost host(options);
  const std::string approval = std::to_string(host.port(Protocol::kApproval));

  // The arguments go over one by one and no shell is involved, so the spaces and the <ETX> tag
  // need no quotes of their own.
  const ProgramRun approved = RunBesideTest(
      "zepra.exe",
      {"approve", "--port", approval, "1200TERM0001 4111111111111111 000000012000<ETX>"});
  EXPECT_EQ(approved.status, 0) << approved.err;
  EXPECT_TRUE(Contains(approved.out, "RS000000000001정상승인<ETX>")) << approved.out;
  EXPECT_FALSE(Contains(approved.out, "4111111111111111"));

  const ProgramRun dropped =
      RunBesideTest("zepra.exe", {"approve", "--port", approval, "1200"});
  // The connection closed after the request had gone out, so the host may have acted on it: 2 and
  // not 1.
  EXPECT_EQ(dropped.status, 2) << dropped.err;
  EXPECT_TRUE(Contains(dropped.err, "reply code XX05")) << dropped.err;
  EXPECT_TRUE(Contains(dropped.err, "outcome unknown")) << dropped.err;

  const ProgramRun framed = RunBesideTest(
      "zepra.exe", {"framed", "--port", std::to_string(host.port(Protocol::kFramed)),
                    "<STX>0200TERM0001<ETX>"});
  EXPECT_EQ(framed.status, 0) << framed.err;
  // The line confirms both halves of the framed exchange: the reply's check was right, and the
  // host was told so.
  EXPECT_TRUE(Contains(framed.out, "check matched, ACK sent")) << framed.out;

  const std::string file = SettlementFile(7);
  const std::string local = folder + "\\local.dat";
  // Binary mode matters on Windows, where text mode would write each newline as two bytes and
  // upset the record lengths.
  std::ofstream(local, std::ios::binary) << file;
  const std::string settlement = std::to_string(host.port(Protocol::kSettlement));
  const ProgramRun sent =
      RunBesideTest("zepra.exe", {"send-file", "--port", settlement, local});
  EXPECT_EQ(sent.status, 0) << sent.err;
  // Seven records at six to a block make the second block carry just one.
  EXPECT_TRUE(Contains(sent.err, "progress: 7 of 7 records, 2 blocks")) << sent.err;
  EXPECT_TRUE(Contains(sent.out, "send-file complete: 파일전송완료")) << sent.out;
  const std::string fetched = folder + "\\fetched.dat";
  const ProgramRun received =
      RunBesideTest("zepra.exe", {"receive-file", "--port", settlement, fetched});
  EXPECT_EQ(received.status, 0) << received.err;
  // Comparing the whole file shows that the DLL neither changed nor dropped a byte on the way in.
  EXPECT_EQ(ReadFile(fetched), file);

  const ProgramRun crc = RunBesideTest("zepra.exe", {"crc", "313233343536373839"});
  EXPECT_EQ(crc.status, 0);
  EXPECT_TRUE(Contains(crc.out, "CRC-16/XMODEM: 31C3")) << crc.out;
  // The syllable crosses the process boundary as UTF-16 and must come back as UTF-8, with its
  // Johab bytes 8861 and the A as 41.
  const ProgramRun hangul = RunBesideTest("zepra.exe", {"hangul", "가A"});
  EXPECT_EQ(hangul.status, 0);
  EXPECT_TRUE(Contains(hangul.out, "886141  가A")) << hangul.out << hangul.err;
  const ProgramRun misuse = RunBesideTest("zepra.exe", {"approve", "--port", "abc", "X"});
  // The value is rejected while the command line is read, so the approval sessions of the host are
  // not touched.
  EXPECT_EQ(misuse.status, 64);
  EXPECT_TRUE(Contains(misuse.err, "bad value \"abc\" for --port")) << misuse.err;
}

}  // namespace
}  // namespace zepra::tools::testing
