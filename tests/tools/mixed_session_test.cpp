// One host session mixing failures and successes, through the library's exports: NAKs then
// success, too many NAKs, a wrong check, a dropped connection, an "FT09"; the transcript
// keeps every card number masked.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/tools/running_host.h"
#include "tools/common/approval_wire.h"
#include "tools/common/korean_text.h"
#include "tools/common/settlement_wire.h"
#include "zepra.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

const char kApprovalRequest[] = "1200TERM0001 4111111111111111 000000012000\x03";
const char kFramedRequest[] =
    "\x02"
    "0200TERM0001 5500000000000004 000000012000\x03";

// What a reply to kFramedRequest begins with: the request's leading byte and fields.
const std::string kFramedReplyStart =
    "\x02"
    "0200TERM0001";

std::string Cp949(const char* utf8) { return *Utf8ToKorean(utf8, KoreanCode::kCp949); }

TEST(MixedSession, FailuresAndSuccessesInOneRun) {
  const std::string folder = MakeTemporaryFolder();
  host::HostOptions options = AllProtocols();
  options.inbox = folder;
  options.sections = {
      {Protocol::kFramed, 1, {{"nak", "3"}}},        // three NAKs: the fourth frame passes
      {Protocol::kFramed, 2, {{"nak", "4"}}},        // one NAK too many
      {Protocol::kFramed, 3, {{"bad-check", "2"}}},  // two wrong checks, then the good reply
      {Protocol::kApproval, 2, {{"drop-at", "1"}}},  // closed in place of the reply
      {Protocol::kSettlement, 1, {{"ft09", "0013@2"}}},
  };
  RunningHost host(options);
  const int framed = host.port(Protocol::kFramed);
  const int approval = host.port(Protocol::kApproval);

  char reply[2048] = {};
  EXPECT_EQ(wDataProcess("127.0.0.1", framed, kFramedRequest, reply), 1);
  EXPECT_EQ(std::string(reply, kFramedReplyStart.size()), kFramedReplyStart);

  std::fill(std::begin(reply), std::end(reply), '\0');
  EXPECT_EQ(wDataProcess("127.0.0.1", framed, kFramedRequest, reply), 0);
  EXPECT_STREQ(reply, "CRC CHECK ERROR");

  std::fill(std::begin(reply), std::end(reply), '\0');
  EXPECT_EQ(wDataProcess("127.0.0.1", framed, kFramedRequest, reply), 1);

  std::fill(std::begin(reply), std::end(reply), '\0');
  EXPECT_EQ(DataProcess("127.0.0.1", approval, kApprovalRequest, reply), 1);
  const std::string approved = std::string("RS") + kApprovedCode;
  EXPECT_EQ(std::string(reply + kReplyMarkOffset, approved.size()), approved);

  std::fill(std::begin(reply), std::end(reply), '\0');
  EXPECT_EQ(DataProcess("127.0.0.1", approval, kApprovalRequest, reply), 0);
  const std::string failed = "RSXX05";
  EXPECT_EQ(std::string(reply + kFailureMarkOffset, failed.size()), failed)
      << "a failure record for a request of 1";
  EXPECT_STREQ(reply + FailureRecordPlacesFor(kApprovalRequest).text, "Read From Host Error.");

  std::string file;
  for (int i = 0; i < 7; ++i) file += std::string(kRecordDataLength, 'R') + "\r\n";
  const std::string path = folder + "/local.dat";
  std::ofstream(path, std::ios::binary) << file;
  char resultText[1024] = {};
  EXPECT_EQ(EDISendDataProcess("127.0.0.1", host.port(Protocol::kSettlement), "ZEPRA00001",
                               path.c_str(), "E  SETTLE01", resultText),
            0);
  EXPECT_EQ(std::string(resultText), Cp949("파일 전송중 통신 에러시"));

  ASSERT_TRUE(host.WaitForConnections(6));
  const std::string transcript = host.TranscriptText();
  EXPECT_EQ(transcript.find("4111111111111111"), std::string::npos);
  EXPECT_EQ(transcript.find("5500000000000004"), std::string::npos);
  EXPECT_NE(transcript.find("411111******1111"), std::string::npos);
  EXPECT_NE(transcript.find("550000******0004"), std::string::npos);
  EXPECT_NE(transcript.find("dropping the connection in place of message 1"),
            std::string::npos);
  EXPECT_NE(transcript.find("answering with FT09 0013"), std::string::npos);
}

}  // namespace
}  // namespace zepra::tools::testing
