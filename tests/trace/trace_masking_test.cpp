// Card numbers and track data never reach the trace in clear: not in the call lines, not
// in the messages' hex or text, whichever link carries them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/settlement_host.h"
#include "tests/trace/traced_platform.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

// Masked, this number keeps no more than five 1s in a row, so a run of ten can only come from one
// that was not masked.
const std::string kPan = "4111111111111111";
// Built from kPan, which must stay defined above it: objects of one file are initialized in order.
const std::string kTrack = kPan + "=25121011234567890";

// Every way the card data could show: as text, as the hex of the bytes, the track's tail.
void ExpectNoCardData(const std::string& trace) {
  // Without this check an empty trace would pass every search below.
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.find(kPan), std::string::npos) << trace;
  EXPECT_EQ(trace.find("1111111111"), std::string::npos) << trace;  // any middle digits
  EXPECT_EQ(trace.find("31 31 31 31 31 31 31 31 31 31"), std::string::npos) << trace;
  // The masked form covers the separator too, so even the start of the tail must be missing, here
  // as text and next as hex.
  EXPECT_EQ(trace.find("=2512"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("3D 32 35 31 32"), std::string::npos) << trace;
}

TEST(TraceMasking, ApprovalRequestAndReply) {
  TracedPlatform platform;
  const std::string request = "1200TERM0001 " + kPan + " 000000012000 ;" + kTrack + "?\x03";
  std::string hostReply(1, '\x02');  // appended: gcc 12 warns falsely on "..." + string
  // The first 42 characters are the 13 before the card number, its 16 digits and the 13 of the
  // amount field. The reply thus echoes the number but not the track.
  hostReply.append(request, 0, 42).append("RS0000\x03");
  platform.sockets.PeerSends(hostReply);
  platform.sockets.PeerSends("\x04");
  std::string reply(1100, '\0');
  ASSERT_EQ(DataProcess("127.0.0.1", 9001, request.c_str(), reply.data()), 1);
  const std::string trace = platform.output.Text();
  // Shows that the number was traced and masked, not merely left out.
  EXPECT_NE(trace.find("411111******1111"), std::string::npos);
  ExpectNoCardData(trace);
}

TEST(TraceMasking, FailureRecordEchoingTheRequest) {
  TracedPlatform platform;
  platform.calls.FailNamed("Sockets.StartLibrary");
  // The number stands between other digits with no separator, so masking has to work inside a
  // longer run.
  const std::string request = "1200TERM0001" + kPan + "00000001200000";
  std::string reply(1100, '\0');
  ASSERT_EQ(DataProcess("127.0.0.1", 9001, request.c_str(), reply.data()), 0);
  ASSERT_EQ(wDataProcess("127.0.0.1", 9002, request.c_str(), reply.data()), 0);
  ExpectNoCardData(platform.output.Text());
}

TEST(TraceMasking, TerminalMessagesBothWays) {
  TracedPlatform platform;
  ASSERT_EQ(OpenConnection(kWindow, 3, 9600, 8, "N", "1"), 1);
  const std::string message = "\x02" + kTrack + "\x03";
  ASSERT_EQ(VBWriteCommBlock(kWindow, message.data(), static_cast<int>(message.size()), 3), 1);
  ASSERT_EQ(WriteCommBlock(kWindow, message.data(), static_cast<int>(message.size()), 3), 1);
  // Filled again before the second read, since the first has taken the bytes.
  platform.com3.input.assign(message.begin(), message.end());
  std::string target(1100, '\0');
  ASSERT_EQ(VBReadComm(kWindow, 3, target.data()), static_cast<int>(message.size()));
  platform.com3.input.assign(message.begin(), message.end());
  ASSERT_EQ(ReadCommBlock(kWindow, target.data(), 1024, 3), static_cast<int>(message.size()));
  ExpectNoCardData(platform.output.Text());
}

TEST(TraceMasking, SettlementRecordsAndTrackScrambling) {
  TracedPlatform platform;
  // Holds the number alone and as part of a track, then is padded to the 150 characters of a
  // record.
  std::string record = "REC " + kPan + " " + kTrack;
  record.resize(150, ' ');
  platform.files.contents["settle.dat"] = record + "\r\n";
  for (const char* code : {"FT12", "FT12", "FT13"}) {
    platform.sockets.PeerSends(settlement::HostMessage(code));
  }
  std::string result(600, '\0');
  ASSERT_EQ(EDISendDataProcess("127.0.0.1", 9003, "ZEPRA12345", "settle.dat", "E..20261222",
                               result.data()),
            1);
  std::string scrambled(40, '\0');
  std::string track = kTrack;
  track.resize(40, ' ');
  ASSERT_EQ(cryptCard(1, 7, track.c_str(), scrambled.data()), 0);
  const std::string trace = platform.output.Text();
  ExpectNoCardData(trace);
  // Scrambled track data no longer looks like the clear digits, so the searches above would miss
  // it. It must not show either.
  EXPECT_EQ(trace.find(scrambled.substr(0, 16)), std::string::npos);
}

// Check codes are computed over whole requests: their data is masked as well.
TEST(TraceMasking, CheckCodeData) {
  TracedPlatform platform;
  // The two literals are joined before the +, and the split keeps "1200" out of the hex escape.
  const std::string data =
      "\x02"
      "1200 " +
      kPan + "=2512\x03";
  const unsigned char high = 0, low = 0;
  // The codes passed need not match and the result is ignored: only the traced data matters.
  Check_CRC(&high, &low, reinterpret_cast<const unsigned char*>(data.data()),
            static_cast<int>(data.size()));
  char lrc[2] = {};
  Check_LRC(data.data(), static_cast<int>(data.size()), lrc);
  ExpectNoCardData(platform.output.Text());
}

}  // namespace
}  // namespace zepra::testing
