// Both settlement-file conversations between the library and the host simulator: files
// kept in the inbox and served from the outbox, and the host's result codes.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/tools/running_host.h"
#include "tools/common/korean_text.h"
#include "zepra.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

// Sends and fetches settlement files through the library's two EDI calls against a simulator in
// the same process, then compares result, text and files. The fixture prepares options whose inbox
// and outbox are one folder, so a file that was sent can be fetched back. Tests adjust those
// options before they create the host, which takes its own copy. After a transfer they wait for
// the connection count before looking at what the host has written.
constexpr char kPrefix[] = "ZEPRA00001";
constexpr char kSpec[] = "E  SETTLE01";

// A settlement file of `count` lines: 150 bytes of code page 949 text and CR LF each.
std::string SettlementFile(int count) {
  // Inside this unnamed namespace the function hides the one of the same name in running_host.h,
  // whose lines are plain ASCII.
  std::string file;
  for (int i = 1; i <= count; ++i) {
    std::string line = "REC" + std::to_string(i) + " 4111111111111111 " +
                       *Utf8ToKorean("가맹점", KoreanCode::kCp949);
    line.resize(150, ' ');
    file += line + "\r\n";
  }
  return file;
}

std::string Cp949(const char* utf8) { return *Utf8ToKorean(utf8, KoreanCode::kCp949); }

struct Transfer {
  int result;
  std::string text;
};

Transfer Send(int port, const std::string& path) {
  char resultText[1024] = {};
  const int result =
      EDISendDataProcess("127.0.0.1", port, kPrefix, path.c_str(), kSpec, resultText);
  return {result, resultText};
}

Transfer Receive(int port, const std::string& path) {
  char resultText[1024] = {};
  const int result =
      EDIRecvDataProcess("127.0.0.1", port, kPrefix, path.c_str(), kSpec, resultText);
  return {result, resultText};
}

class SettlementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTemporaryFolder();
    options_.settlementPort = 0;
    options_.inbox = folder_;
    options_.outbox = folder_;
  }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = folder_ + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is used.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string folder_;
  host::HostOptions options_;
};

TEST_F(SettlementTest, SendThenReceiveGivesTheSameFileBack) {
  RunningHost host(options_);
  // Thirteen records take three blocks and end on one that is not full.
  const std::string original = SettlementFile(13);  // blocks of 6, 6 and 1
  const Transfer sent = Send(host.port(Protocol::kSettlement), Write("local.dat", original));
  EXPECT_EQ(sent.result, 1);
  EXPECT_EQ(sent.text, Cp949("파일전송완료"));
  // The library can return before the host has finished with the file, so reading the inbox
  // without this wait would be a race.
  ASSERT_TRUE(host.WaitForConnections(1));
  EXPECT_EQ(ReadFile(folder_ + "/SETTLE01.dat"), original) << "kept in the inbox";

  const std::string fetched = folder_ + "/fetched.dat";
  const Transfer received = Receive(host.port(Protocol::kSettlement), fetched);
  EXPECT_EQ(received.result, 1);
  EXPECT_EQ(received.text, Cp949("파일 수신 완료"));
  EXPECT_EQ(ReadFile(fetched), original);
  // Waits for 2 because the send above was the first connection of the same host.
  ASSERT_TRUE(host.WaitForConnections(2));
  const std::string transcript = host.TranscriptText();
  EXPECT_NE(transcript.find("file received whole: 13 records"), std::string::npos);
  EXPECT_NE(transcript.find("file served whole: 13 records"), std::string::npos);
  // The card number is in each record, yet must not appear in the transcript.
  EXPECT_EQ(transcript.find("4111111111111111"), std::string::npos);
  EXPECT_NE(transcript.find("가맹점"), std::string::npos) << "records shown in UTF-8";
}

// A POS fetches what it has just sent at once, on a connection the host serves beside the
// first: the file must be in the inbox by the time its end is acknowledged. The file is
// sent several times over, as the gap the test looks into is short.
TEST_F(SettlementTest, AFileIsKeptBeforeItsEndIsAcknowledged) {
  RunningHost host(options_);
  for (int round = 1; round <= 20; ++round) {
    const std::string original = SettlementFile(round);
    const Transfer sent = Send(host.port(Protocol::kSettlement), Write("local.dat", original));
    ASSERT_EQ(sent.result, 1) << sent.text;
    ASSERT_EQ(ReadFile(folder_ + "/SETTLE01.dat"), original) << "round " << round;
  }
}

TEST_F(SettlementTest, ResultCodesAtTheChosenPoint) {
  // The sections go by connection number: the send below is connection 1, the receive is
  // connection 2. The third request has no section and fails for its missing file.
  options_.sections = {
      {Protocol::kSettlement, 1, {{"ft09", "0001@2"}}},  // after the first block
      {Protocol::kSettlement, 2, {{"fr09", "0003@2"}}},  // in place of the second block
  };
  RunningHost host(options_);
  const int port = host.port(Protocol::kSettlement);
  // Eight records make blocks of 6 and 2, so both transfers have a second block at which a result
  // code can matter.
  Write("SETTLE01.dat", SettlementFile(8));
  const Transfer sent = Send(port, Write("local.dat", SettlementFile(8)));
  EXPECT_EQ(sent.result, 0);
  EXPECT_EQ(sent.text, Cp949("파일의 Size 상이"));

  const std::string fetched = folder_ + "/fetched.dat";
  const Transfer received = Receive(port, fetched);
  EXPECT_EQ(received.result, 0);
  EXPECT_EQ(received.text, Cp949("전송중 장애"));
  // Lines are numbered from 1, so a file of six lines equals the first six lines of the file of
  // eight.
  EXPECT_EQ(ReadFile(fetched), SettlementFile(6)) << "the first block stays in the file";

  // A file the outbox does not hold.
  char spec[] = "E  NOSUCHFL";
  char resultText[1024] = {};
  EXPECT_EQ(EDIRecvDataProcess("127.0.0.1", port, kPrefix, fetched.c_str(), spec, resultText),
            0);
  EXPECT_EQ(std::string(resultText), Cp949("수신 요청한 파일이 존재하지 않음"));
}

TEST_F(SettlementTest, AFileThatStopsShortIsNotKept) {
  options_.base.dropAt = 2;  // the go-ahead after the first block
  RunningHost host(options_);
  // Seven records need a second block, so the library is waiting for a go-ahead when the
  // connection drops.
  const Transfer sent =
      Send(host.port(Protocol::kSettlement), Write("local.dat", SettlementFile(7)));
  EXPECT_EQ(sent.result, 0);
  EXPECT_EQ(sent.text, "WAIT FT12 ERROR");
  ASSERT_TRUE(host.WaitForConnections(1));
  // ReadFile gives an empty string for a missing file too, so this holds when the final name was
  // not created. What had arrived is under the .partial name.
  EXPECT_TRUE(ReadFile(folder_ + "/SETTLE01.dat").empty());
  EXPECT_FALSE(ReadFile(folder_ + "/SETTLE01.dat.partial").empty());
}

}  // namespace
}  // namespace zepra::tools::testing
