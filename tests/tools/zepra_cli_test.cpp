// The zepra command end to end: the built program against the host simulator.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "tests/tools/running_host.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

struct CommandRun {
  int status;
  std::string output;  // standard output and standard error
};

// Runs under timeout(1), so a command that hangs is stopped rather than waited for.
CommandRun Zepra(const std::string& arguments) {
  const std::string command =
      "timeout --kill-after=5 60 " + std::string(ZEPRA_CLI_PATH) + " " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "cannot start " + command};
  std::string output;
  char chunk[1024];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

bool Contains(const CommandRun& run, const std::string& text) {
  return run.output.find(text) != std::string::npos;
}

std::string SettlementFile(int count) {
  std::string file;
  for (int i = 1; i <= count; ++i) {
    std::string line = "LINE" + std::to_string(i);
    line.resize(150, ' ');
    file += line + "\r\n";
  }
  return file;
}

TEST(ZepraCommand, ComputationsAndMisuse) {
  const CommandRun crc = Zepra("crc 313233343536373839");
  EXPECT_EQ(crc.status, 0);
  EXPECT_TRUE(Contains(crc, "CRC-16/XMODEM: 31C3")) << crc.output;
  EXPECT_EQ(Zepra("crc --verify 31C3 313233343536373839").status, 0);
  const CommandRun mismatch = Zepra("crc --verify C331 313233343536373839");
  EXPECT_EQ(mismatch.status, 1);
  EXPECT_TRUE(Contains(mismatch, "MISMATCH"));

  const CommandRun lrc = Zepra("lrc '\\x02123\\x03'");
  EXPECT_TRUE(Contains(lrc, "LRC (XOR of the bytes after the first): 33")) << lrc.output;

  const CommandRun hangul = Zepra("hangul '가A'");
  EXPECT_EQ(hangul.status, 0);
  EXPECT_TRUE(Contains(hangul, "886141  가A")) << hangul.output;
  const CommandRun back = Zepra("hangul --from-johab 886141");
  EXPECT_TRUE(Contains(back, "B0A141  가A")) << back.output;

  const std::string track = "4111111111111111=2512101123456789";
  const CommandRun scrambled = Zepra("card scramble --key 7 " + track);
  ASSERT_EQ(scrambled.status, 0) << scrambled.output;
  const std::string text = scrambled.output.substr(scrambled.output.find(": ") + 2, 40);
  EXPECT_EQ(text.find("4111111111111111"), std::string::npos);
  const CommandRun clear = Zepra("card unscramble --key 7 '" + text + "'");
  EXPECT_TRUE(Contains(clear, "unscrambled: " + track)) << clear.output;
  EXPECT_EQ(Zepra("card scramble --key 100 " + track).status, 1);

  EXPECT_EQ(Zepra("frobnicate").status, 2);
  EXPECT_EQ(Zepra("crc --bogus 00").status, 2);
  const CommandRun help = Zepra("send-file --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Contains(help, "usage: zepra send-file"));
}

TEST(ZepraCommand, FileTransfersShowProgressAndTheLibrarysText) {
  const std::string folder = MakeTemporaryFolder();
  host::HostOptions options;
  options.settlementPort = 0;
  options.inbox = folder;
  options.outbox = folder;
  options.sections = {{Protocol::kSettlement, 2, {{"ft09", "0012@1"}}}};
  RunningHost host(options);
  const std::string port = std::to_string(host.port(Protocol::kSettlement));
  const std::string local = folder + "/local.dat";
  std::ofstream(local, std::ios::binary) << SettlementFile(7);

  const CommandRun sent = Zepra("send-file --port " + port + " " + local);
  EXPECT_EQ(sent.status, 0) << sent.output;
  EXPECT_TRUE(Contains(sent, "progress: 6 of 7 records, 1 blocks")) << sent.output;
  EXPECT_TRUE(Contains(sent, "progress: 7 of 7 records, 2 blocks"));
  EXPECT_TRUE(Contains(sent, "send-file complete: 파일전송완료"));

  const CommandRun refused = Zepra("send-file --port " + port + " " + local);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused, "send-file failed: 기 전송 파일 재전송시")) << refused.output;

  const CommandRun fetched =
      Zepra("receive-file --port " + port + " " + folder + "/fetched.dat");
  EXPECT_EQ(fetched.status, 0) << fetched.output;
  EXPECT_TRUE(Contains(fetched, "progress: 7 records, 2 blocks"));
  EXPECT_EQ(ReadFile(folder + "/fetched.dat"), SettlementFile(7));

  const CommandRun missing =
      Zepra("receive-file --port " + port + " " + folder + "/none.dat" + " --spec 'E  NOSUCH'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Contains(missing, "수신 요청한 파일이 존재하지 않음")) << missing.output;
}

TEST(ZepraCommand, HostExchangesAndTheFailureRecord) {
  host::HostOptions options;
  options.approvalPort = 0;
  options.framedPort = 0;
  options.sections = {{Protocol::kApproval, 2, {{"no-eot", ""}}},
                      {Protocol::kFramed, 1, {{"nak", "1"}}}};
  RunningHost host(options);
  const std::string approval =
      "approve --port " + std::to_string(host.port(Protocol::kApproval));
  const std::string request = " '1200TERM0001 000000012000<ETX>'";

  const CommandRun approved = Zepra(approval + request);
  EXPECT_EQ(approved.status, 0) << approved.output;
  EXPECT_TRUE(Contains(approved, "RS000000000001정상승인<ETX>")) << approved.output;

  const CommandRun noEot = Zepra(approval + request);  // waits the library's 5 s for the EOT
  EXPECT_EQ(noEot.status, 1);
  EXPECT_TRUE(Contains(noEot, "approval failed: reply code XX06, Read From Host Timeout"))
      << noEot.output;

  const CommandRun framed =
      Zepra("framed --port " + std::to_string(host.port(Protocol::kFramed)) +
            " '<STX>0200TERM0001<ETX>'");
  EXPECT_EQ(framed.status, 0) << framed.output;
  EXPECT_TRUE(Contains(framed, "framed exchange complete")) << framed.output;
}

}  // namespace
}  // namespace zepra::tools::testing
