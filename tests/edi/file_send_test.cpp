// Sending a settlement file: the conversation with a scripted loopback host, and on the
// fake platform the failures that a real host or disk will not give on demand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edi/settlement_transfers.h"
#include "exports/settlement_result_text.h"
#include "exports/settlement_texts.h"
#include "exports/settlement_transfer.h"
#include "tests/edi/transfer_test_support.h"
#include "tests/support/installed_settlement_link.h"
#include "tests/support/settlement_data.h"
#include "tests/support/settlement_host.h"

namespace zepra::edi {
namespace {

using namespace exports;  // the result texts and the transfers as the exports run them

using testing::BlockText;
using testing::FakeCalls;
using testing::FakeTransferPlatform;
using testing::Field;
using testing::LoopbackPeer;
using testing::ResultArea;
using testing::SettlementFile;
using testing::SettlementLine;
using testing::WrittenText;
namespace peer = testing::peer;
namespace settlement = testing::settlement;

// The host's go-ahead, which answers "FT01" and each "FT02"; "FT13" below confirms "FT03" and is
// an error anywhere earlier.
const std::string kFt12 = settlement::HostMessage("FT12");
const std::string kFt13 = settlement::HostMessage("FT13");

// Sends the temporary file path_ over a loopback connection. A test writes the file first, unless
// it is about a file that is not there.
class FileSendTest : public testing::TempFileTest {
 protected:
  // Sends path_ to `host`; the result text lands in result_.
  int Send(const LoopbackPeer& host) {
    return exports::RunSettlementSend(testing::InstalledSettlementLink(),
                                      testing::LoopbackRequest(host.port(), path_),
                                      result_.data());
  }
  // Filled with '#', which shows where the written text ends. Loops refill it before each send so
  // that no earlier text is left behind a shorter one.
  std::string result_ = ResultArea();
};

// ---- The conversation, block by block --------------------------------------------------

struct BlockSequence {
  int records;
  std::vector<int> counts;  // records in each "FT02"
};

// GoogleTest finds this by the argument's type and uses it to describe the case when it fails.
void PrintTo(const BlockSequence& c, std::ostream* out) { *out << c.records << " records"; }

class SendSequence : public FileSendTest,
                     public ::testing::WithParamInterface<BlockSequence> {};

TEST_P(SendSequence, BlocksCarryTheRecordsWithCountsAndOffsets) {
  const BlockSequence& c = GetParam();
  WriteFile(SettlementFile(c.records));
  // The host has to know how many "FT02" to expect, so the script is built from the same list that
  // the blocks are checked against.
  LoopbackPeer host(settlement::TakesFile(static_cast<int>(c.counts.size())));
  ASSERT_EQ(Send(host), 1) << WrittenText(result_);
  ASSERT_TRUE(host.Finish());
  EXPECT_EQ(WrittenText(result_), kSendComplete);

  const auto& messages = host.received;
  // The blocks stand between "FT01" and "FT03", which makes the two extra messages.
  ASSERT_EQ(messages.size(), c.counts.size() + 2);
  char total[8];
  std::snprintf(total, sizeof total, "%06d", c.records);
  // The whole number of records is announced before the first block, so it has to be known from
  // the file's size and check.
  EXPECT_EQ(Field(messages.front(), 0, 34),
            std::string("ZEPRA12345") + total + "0151FT01E120261222");
  EXPECT_EQ(Field(messages.front(), 34, 990), std::string(990, ' '));
  // An "FT02" carries the records sent before it and leaves its own out, unlike the "FR02" of a
  // receive. Thirteen records give 0 with count 06, 6 with 06 and 12 with 01.
  int before = 0;
  for (std::size_t i = 0; i < c.counts.size(); ++i) {
    const std::string& block = messages[i + 1];
    char head[32];
    std::snprintf(head, sizeof head, "%06d0151FT02%02d", before, c.counts[i]);
    EXPECT_EQ(Field(block, 0, 10), "ZEPRA12345");
    EXPECT_EQ(Field(block, 10, 16), head) << "block " << i;
    // A record takes 151 bytes in a message and 152 in the file. Six take 906 of the 998 bytes
    // behind the count and leave 92 spaces; an empty block is 998 spaces.
    const int length = 151 * c.counts[i];
    EXPECT_EQ(Field(block, 26, length), BlockText(before, c.counts[i])) << "block " << i;
    EXPECT_EQ(Field(block, 26 + length, 998 - length),
              std::string(static_cast<std::size_t>(998 - length), ' '));
    before += c.counts[i];
  }
  EXPECT_EQ(Field(messages.back(), 0, 24), std::string("ZEPRA12345") + total + "0151FT03");
  EXPECT_EQ(Field(messages.back(), 24, 1000), std::string(1000, ' '));
}

// How the blocks end is not a matter of division alone. An empty file still sends one block with
// count 00, and six records go in one full block with nothing after it, but twelve send two full
// blocks and then an empty one. A change to the splitting has to keep these three apart.
INSTANTIATE_TEST_SUITE_P(Records, SendSequence,
                         ::testing::Values(BlockSequence{0, {0}}, BlockSequence{1, {1}},
                                           BlockSequence{6, {6}}, BlockSequence{7, {6, 1}},
                                           BlockSequence{12, {6, 6, 0}},
                                           BlockSequence{13, {6, 6, 1}}),
                         [](const auto& info) {
                           return std::to_string(info.param.records) + "Records";
                         });

TEST_F(FileSendTest, TextBeforeANulIsSentRightAligned) {
  std::string line = SettlementLine(0);
  // Leaves ten bytes of text before the NUL; what follows it in the line is not sent.
  line[10] = '\0';
  WriteFile(line);
  LoopbackPeer host(settlement::TakesFile(1));
  ASSERT_EQ(Send(host), 1);
  ASSERT_TRUE(host.Finish());
  // The text is moved to the right end of its 150 places: the count "01", 140 spaces, the ten
  // bytes and the line end make 153.
  EXPECT_EQ(Field(host.received[1], 24, 153),
            "01" + std::string(140, ' ') + line.substr(0, 10) + "\n");
}

// A file that is no sequence of whole 152-byte lines goes nowhere: the host hears nothing
// of it, and the text names the first bad line.
TEST_F(FileSendTest, MalformedFileIsRefusedBeforeAnythingIsSent) {
  std::string shortLine = SettlementFile(5);
  // The third line starts at byte 304. With 30 bytes gone its end is not where a 152-byte line
  // ends, and the lines behind it are shifted too; the text names the line where the trouble
  // starts.
  shortLine.erase(2 * 152, 30);  // the third line 30 bytes short
  std::string lfOnly;
  // These lines are 151 bytes long, so the first 152-byte piece already ends with the first byte
  // of the second line.
  for (int i = 0; i < 4; ++i) lfOnly += SettlementLine(i).substr(0, 150) + "\n";
  const struct {
    std::string file;
    std::string text;
  } cases[] = {
      {lfOnly, "File Format Error(line 1)"},
      {shortLine, "File Format Error(line 3)"},
      // Bytes after the last whole line are the line after it, however many lines precede.
      {"PARTIAL LINE WITHOUT ITS END", "File Format Error(line 1)"},
      {SettlementFile(3) + "PARTIAL LINE WITHOUT ITS END", "File Format Error(line 4)"},
      {SettlementFile(6) + "\r\n", "File Format Error(line 7)"},
      {SettlementFile(13) + std::string(150, 'x'), "File Format Error(line 14)"},
  };
  for (const auto& c : cases) {
    WriteFile(c.file);
    // The connection is made and closed again without a byte: the check of the whole file comes
    // before "FT01".
    LoopbackPeer host({peer::ExpectClosed()});
    result_ = ResultArea();
    EXPECT_EQ(Send(host), 0) << c.text;
    EXPECT_TRUE(host.Finish()) << c.text;
    EXPECT_EQ(WrittenText(result_), c.text);
  }
}

// A directory, a device or a FIFO is refused at once as no file to send or receive into; a
// FIFO would otherwise hold the call, and the host connection, until its other end opened.
TEST_F(FileSendTest, NonRegularFilesAreRefusedAtOnce) {
  const testing::NonRegularFiles special(path_ + ".fifo");
  for (const std::string& path : special.paths) {
    for (const bool sending : {true, false}) {
      LoopbackPeer host({peer::ExpectClosed()});
      result_ = ResultArea();
      // Neither result of a transfer, so a call that did not set it cannot pass for a refusal.
      int outcome = -1;
      // A call held by the FIFO would hold the test run as well. Unblock is handed over to free
      // such a call, and the assertion ends the test there.
      ASSERT_TRUE(testing::ReturnsInTime(
          [&] {
            // The function is chosen through a pointer, and default arguments do not apply to a
            // call through one. That is why the last argument, left out elsewhere, is written
            // here.
            outcome = (sending ? exports::RunSettlementSend : exports::RunSettlementReceive)(
                testing::InstalledSettlementLink(), testing::LoopbackRequest(host.port(), path),
                result_.data(), nullptr);
          },
          [&] { special.Unblock(); }))
          << path << " held the call";
      EXPECT_EQ(outcome, 0) << path;
      EXPECT_TRUE(host.Finish()) << path;
      EXPECT_EQ(WrittenText(result_), "File Open Error(" + path + ")") << path;
    }
  }
}

TEST_F(FileSendTest, KindLetterOtherThanEOrDIsSentAsASpace) {
  WriteFile("");
  LoopbackPeer host(settlement::TakesFile(1));
  // The letter is compared by case, so 'e' becomes a space. The eight characters from the fourth
  // on go out as they are; the "1" before them does not come from this field, and the two dots
  // appear nowhere.
  ASSERT_EQ(exports::RunSettlementSend(testing::InstalledSettlementLink(),
                                       {LoopbackPeer::kAddress, host.port(),
                                        testing::kHeaderPrefix, path_.c_str(), "e..ABCDEFGH"},
                                       result_.data()),
            1);
  ASSERT_TRUE(host.Finish());
  EXPECT_EQ(Field(host.received[0], 24, 10), " 1ABCDEFGH");
}

// ---- The host ends the transfer ----------------------------------------------------------

struct HostEnding {
  const char* name;
  // Needs at least one step, since the test looks at the last one.
  std::vector<testing::PeerStep> script;  // against a 13-record file
  std::string text;
};

void PrintTo(const HostEnding& c, std::ostream* out) { *out << c.name; }

class SendEnded : public FileSendTest, public ::testing::WithParamInterface<HostEnding> {};

TEST_P(SendEnded, TransferEndsWithItsText) {
  WriteFile(SettlementFile(13));
  auto script = GetParam().script;
  // A script whose host closes is complete. In the others the send has to end the connection, and
  // the added step checks that it does.
  if (script.back().kind != testing::PeerStep::kClose) script.push_back(peer::ExpectClosed());
  LoopbackPeer host(script);
  EXPECT_EQ(Send(host), 0);
  EXPECT_TRUE(host.Finish());
  EXPECT_EQ(WrittenText(result_), GetParam().text);
}

// Reads "FT01" and then answers and reads `blocks` times, so the host's next step comes right
// after that block. The 13-record file has three blocks (6, 6, 1), so UpToBlock(3) stops with the
// last one still unanswered.
std::vector<testing::PeerStep> UpToBlock(int blocks) {
  std::vector<testing::PeerStep> script{peer::Expect(1024)};
  for (int i = 0; i < blocks; ++i) {
    script.push_back(peer::Send(kFt12));
    script.push_back(peer::Expect(1024));
  }
  return script;
}

// Takes and returns the script by value, so calls can be nested; the innermost step comes first in
// the conversation.
std::vector<testing::PeerStep> Then(std::vector<testing::PeerStep> script,
                                    testing::PeerStep step) {
  script.push_back(std::move(step));
  return script;
}

// Copied into a string so that a case can hold it. The cast is there because the codes are looked
// up as the raw bytes of a message.
std::string ResultText(const char* code) {
  return std::string(ResultCodeText(reinterpret_cast<const unsigned char*>(code)));
}

// What the host does decides the text, and so does when. Up to the answer to the last block,
// "FT09" gives the text of its code, and a close, a cut message or another code gives
// kGoAheadError. "FT13" is such another code while blocks are still due. Once "FT03" is out, a
// close gives kSendDoneError.
INSTANTIATE_TEST_SUITE_P(
    Host, SendEnded,
    ::testing::Values(
        HostEnding{"Ft09AfterRequest",
                   Then(UpToBlock(0), peer::Send(settlement::SendRefused("0001"))),
                   ResultText("0001")},
        HostEnding{"Ft09AfterFirstBlock",
                   Then(UpToBlock(1), peer::Send(settlement::SendRefused("0002"))),
                   ResultText("0002")},
        HostEnding{"Ft09AfterLastBlock",
                   Then(UpToBlock(3), peer::Send(settlement::SendRefused("0013"))),
                   ResultText("0013")},
        HostEnding{"OtherCodeAfterRequest", Then(UpToBlock(0), peer::Send(kFt13)),
                   std::string(kGoAheadError)},
        HostEnding{"ClosesAfterRequest", Then(UpToBlock(0), peer::Close()),
                   std::string(kGoAheadError)},
        HostEnding{"ClosesAfterBlock", Then(UpToBlock(2), peer::Close()),
                   std::string(kGoAheadError)},
        HostEnding{"ClosesMidMessage",
                   Then(Then(UpToBlock(1), peer::Send(kFt12.substr(0, 500))), peer::Close()),
                   std::string(kGoAheadError)},
        HostEnding{"ClosesAfterEnd",
                   Then(Then(Then(UpToBlock(3), peer::Send(kFt12)), peer::Expect(1024)),
                        peer::Close()),
                   std::string(kSendDoneError)}),
    [](const auto& info) { return std::string(info.param.name); });

// "FT09" after "FT03" is no result code: this case sends it there.
TEST_F(FileSendTest, Ft09AfterTheEndIsNoResultCode) {
  WriteFile(SettlementFile(2));
  auto script = UpToBlock(1);
  script.push_back(peer::Send(kFt12));
  // Two records fit in one block, so the message read here is "FT03". The same "FT09" one step
  // earlier would give the text of its code.
  script.push_back(peer::Expect(1024));
  script.push_back(peer::Send(settlement::SendRefused("0002")));
  script.push_back(peer::ExpectClosed());
  LoopbackPeer host(script);
  EXPECT_EQ(Send(host), 0);
  EXPECT_TRUE(host.Finish());
  EXPECT_EQ(WrittenText(result_), kSendDoneError);
}

TEST_F(FileSendTest, EveryResultCodeGivesItsText) {
  WriteFile(SettlementFile(1));
  for (const char* code : {"0001", "0002", "0003", "0004", "0005", "0006", "0007", "0008",
                           "0009", "0010", "0011", "0012", "0013", "0014", "9999", "    "}) {
    LoopbackPeer host(
        {peer::Expect(1024), peer::Send(settlement::SendRefused(code)), peer::ExpectClosed()});
    result_ = ResultArea();
    EXPECT_EQ(Send(host), 0) << code;
    EXPECT_TRUE(host.Finish()) << code;
    const std::string text = ResultText(code);
    // Compared in the area itself: the text has to be followed by untouched '#' and no NUL.
    EXPECT_EQ(result_.substr(0, text.size()), text) << code;
    EXPECT_EQ(result_.find_first_not_of('#', text.size()), std::string::npos) << code;
  }
}

TEST_F(FileSendTest, MissingFileGivesTheOpenTextWithThePath) {
  // No file has been written, so path_ names nothing; the connection closes with no "FT01" sent.
  LoopbackPeer host({peer::ExpectClosed()});
  EXPECT_EQ(Send(host), 0);
  EXPECT_TRUE(host.Finish());
  EXPECT_EQ(WrittenText(result_), "File Open Error(" + path_ + ")");
}

TEST_F(FileSendTest, NoHostGivesTheSocketText) {
  // The file is in order, so the refused connection is the one thing that can fail.
  WriteFile(SettlementFile(1));
  EXPECT_EQ(exports::RunSettlementSend(
                testing::InstalledSettlementLink(),
                testing::LoopbackRequest(LoopbackPeer::RefusingPort(), path_), result_.data()),
            0);
  EXPECT_EQ(WrittenText(result_), kOpenSocketError);
}

// ---- On the fake platform ----------------------------------------------------------------

class FakeSendTest : public ::testing::Test {
 protected:
  int Send(const char* path = "send.dat") {
    return exports::RunSettlementSend(testing::InstalledSettlementLink(),
                                      testing::FakeHostRequest(path), result_.data());
  }
  // Queues the host's messages before the send runs; they are then read in turn, one for each
  // wait.
  void HostSends(const std::string& message, int times = 1) {
    for (int i = 0; i < times; ++i) net.sockets.PeerSends(message);
  }
  void TearDown() override { EXPECT_TRUE(net.AllReleased()); }

  // Declared before net, which is built from it.
  FakeCalls calls;
  FakeTransferPlatform net{calls};
  std::string result_ = ResultArea();
};

// A host that falls silent: the waits give up after their 30 seconds, each at its point.
TEST(FakeSend, SilentHostTimesOutAtEveryWait) {
  const struct {
    int answers;  // "FT12" messages before the silence, for a 7-record file (two blocks)
    // The waits follow "FT01", the block of six, the block of one and "FT03". The first three are
    // for a go-ahead and the last is for the confirmation, which has its own text.
    std::string_view text;
  } cases[] = {
      {0, kGoAheadTimeOut}, {1, kGoAheadTimeOut}, {2, kGoAheadTimeOut}, {3, kSendDoneTimeOut}};
  for (const auto& c : cases) {
    FakeCalls caseCalls;
    FakeTransferPlatform fake(caseCalls);
    fake.files.contents["send.dat"] = SettlementFile(7);
    for (int i = 0; i < c.answers; ++i) fake.sockets.PeerSends(kFt12);
    std::string result = ResultArea();
    EXPECT_EQ(exports::RunSettlementSend(testing::InstalledSettlementLink(),
                                         testing::FakeHostRequest("send.dat"), result.data()),
              0);
    EXPECT_EQ(WrittenText(result), c.text) << c.answers;
    // Every wait 30 s: the socket's receive limit, set once for all of them.
    EXPECT_EQ(fake.sockets.receiveLimits, std::vector<std::uint32_t>{30000});
    // Each answer releases one more message: with three answers, "FT01", two blocks and "FT03"
    // have gone out.
    EXPECT_EQ(fake.sockets.sent.size(), static_cast<std::size_t>(c.answers + 1));
    EXPECT_TRUE(fake.AllReleased());
  }
}

// A host that stops in the middle of a message: the receive gives up within the same limit.
TEST_F(FakeSendTest, HostSilentMidMessageEndsTheTransfer) {
  net.files.contents["send.dat"] = SettlementFile(1);
  HostSends(kFt12.substr(0, 700));
  EXPECT_EQ(Send(), 0);
  // The text is not the one for a timeout: 700 of 1024 bytes have arrived, so the wait was
  // answered, but with no whole message.
  EXPECT_EQ(WrittenText(result_), kGoAheadError);
}

TEST_F(FakeSendTest, ReadErrorEndsTheTransferWithoutSendingTheBlock) {
  net.files.contents["send.dat"] = SettlementFile(13);
  HostSends(kFt12, 3);
  // The check's one read, six for the first block, then the third record of the second.
  calls.FailNamed("Files.ReadAt", 1, 9);
  EXPECT_EQ(Send(), 0);
  EXPECT_EQ(WrittenText(result_), kFileReadError);
  const auto sent = net.SentMessages();
  ASSERT_EQ(sent.size(), 2u) << "FT01 and the first block only";
  // The first block with its six records. The second already had two records read when the third
  // failed, and it is not sent in part.
  EXPECT_EQ(Field(sent[1], 20, 6), "FT0206");
}

TEST_F(FakeSendTest, FileCutWhileSendingIsAReadError) {
  net.files.contents["send.dat"] = SettlementFile(13);
  // After seven reads, one for the check and six for the block, eight lines are left. Records
  // seven and eight can still be read and the ninth cannot. The send does not settle for a shorter
  // file, because "FT01" has announced 13.
  net.files.cuts["send.dat"] = {7, 8 * 152};  // after the check and the first block
  HostSends(kFt12, 3);
  EXPECT_EQ(Send(), 0);
  EXPECT_EQ(WrittenText(result_), kFileReadError);
  EXPECT_EQ(net.SentMessages().size(), 2u);
}

TEST_F(FakeSendTest, FileCutWhileCheckedIsAReadError) {
  net.files.contents["send.dat"] = SettlementFile(13);
  // Cut before the first read, when the size has already been taken for 13 lines. The missing
  // lines are reported as a read error, not as a format error.
  net.files.cuts["send.dat"] = {0, 8 * 152};
  EXPECT_EQ(Send(), 0);
  EXPECT_EQ(WrittenText(result_), kFileReadError);
  EXPECT_TRUE(net.SentMessages().empty());
}

// The file is read twice: to check it, many lines at a time, then line by line to send it.
TEST_F(FakeSendTest, FileIsReadOnceToCheckAndOnceToSend) {
  net.files.contents["send.dat"] = SettlementFile(300);
  HostSends(kFt12, 52);  // 50 blocks of six, an empty one, the end
  HostSends(kFt13);
  ASSERT_EQ(Send(), 1) << WrittenText(result_);
  // Three reads check the 300 lines, then each line is read once more. The empty last block costs
  // no read, so the end is known from the count and not by reading past it.
  EXPECT_EQ(calls.Count("Files.ReadAt"), 3 + 300);
}

TEST_F(FakeSendTest, UnreadableSizeIsAReadError) {
  net.files.contents["send.dat"] = SettlementFile(1);
  // Without the size the number of records for "FT01" is not known, so nothing can be sent.
  calls.FailNamed("Files.Size");
  EXPECT_EQ(Send(), 0);
  EXPECT_EQ(WrittenText(result_), kFileReadError);
  EXPECT_TRUE(net.SentMessages().empty());
}

TEST_F(FakeSendTest, FileWithMoreRecordsThanSixDigitsIsRefused) {
  net.files.contents["send.dat"] = SettlementFile(1);
  // Changes the reported size alone, so the limit is tried without a file of 152,000,000 bytes.
  net.files.reportedSize["send.dat"] = std::int64_t{1000000} * 152;
  EXPECT_EQ(Send(), 0);
  EXPECT_EQ(WrittenText(result_), kFileTooLarge);
  EXPECT_TRUE(net.SentMessages().empty());

  // The most records the counts can carry: a file of 999,999 lines (one line, repeated).
  net.files.contents["send.dat"] = SettlementLine(0);
  net.files.reportedSize["send.dat"] = std::int64_t{999999} * 152;
  // A refusal right after "FT01" ends the run there and spares it the blocks. The result is 0
  // because of the refusal, while the announced count shows that the size was accepted.
  HostSends(settlement::SendRefused("0001"));
  result_ = ResultArea();
  EXPECT_EQ(Send(), 0);
  ASSERT_EQ(net.SentMessages().size(), 1u);
  EXPECT_EQ(Field(net.SentMessages()[0], 10, 6), "999999");

  // As many lines and a piece after them: the piece is the millionth line.
  net.files.reportedSize["send.dat"] = std::int64_t{999999} * 152 + 151;
  result_ = ResultArea();
  EXPECT_EQ(Send(), 0);
  // The size holds 999,999 whole lines and 151 bytes more. A piece is a format error and not a
  // file too large, even where its line number needs seven digits.
  EXPECT_EQ(WrittenText(result_), "File Format Error(line 1000000)");
  // The one message is still that of the run before, since the list goes on across calls; this run
  // sent none.
  EXPECT_EQ(net.SentMessages().size(), 1u);
}

TEST(FakeSend, SendFailuresGiveTheSendText) {
  for (const int failedSend : {0, 1, 2}) {  // "FT01", the block, "FT03" of a 1-record file
    FakeCalls caseCalls;
    FakeTransferPlatform fake(caseCalls);
    fake.files.contents["send.dat"] = SettlementFile(1);
    // Enough answers for the longest case, in which "FT03" fails; the earlier failures leave some
    // of them unread.
    fake.sockets.PeerSends(kFt12);
    fake.sockets.PeerSends(kFt12);
    caseCalls.FailNamed("Sockets.Send", 1, failedSend);
    std::string result = ResultArea();
    EXPECT_EQ(exports::RunSettlementSend(testing::InstalledSettlementLink(),
                                         testing::FakeHostRequest("send.dat"), result.data()),
              0);
    EXPECT_EQ(WrittenText(result), kHostSendError) << failedSend;
    EXPECT_TRUE(fake.AllReleased());
  }
}

TEST_F(FakeSendTest, PartlyAcceptedMessageIsASendFailure) {
  net.files.contents["send.dat"] = SettlementFile(1);
  // The message has 1024 bytes. One that is not accepted whole counts as not sent, and the
  // transfer ends with the text for sending.
  net.sockets.AcceptOnly(1000);
  EXPECT_EQ(Send(), 0);
  EXPECT_EQ(WrittenText(result_), kHostSendError);
}

TEST_F(FakeSendTest, SocketLibraryThatDoesNotStartIsNotStopped) {
  calls.FailNamed("Sockets.StartLibrary");
  EXPECT_EQ(Send(), 0);
  EXPECT_EQ(WrittenText(result_), kSocketStartError);
  // A stop belongs to a start that succeeded. The library is also started before the file is
  // opened, so no open is logged either.
  EXPECT_EQ(net.sockets.stops, 0);
  EXPECT_EQ(calls.Count("Files.OpenForReading"), 0);
}

TEST_F(FakeSendTest, LongPathIsCutToTheOpenTextArea) {
  const std::string path(3000, 'q');
  EXPECT_EQ(Send(path.c_str()), 0);
  EXPECT_EQ(result_.substr(0, 16), "File Open Error(");
  // The path gives way and the closing bracket stays: 16 characters of opening, 494 of path and
  // the bracket make 511, and the area behind them is left alone.
  EXPECT_EQ(result_.substr(16, 494), path.substr(0, 494));
  EXPECT_EQ(result_[510], ')');
  EXPECT_EQ(result_.find_first_not_of('#', 511), std::string::npos);
}

}  // namespace
}  // namespace zepra::edi
