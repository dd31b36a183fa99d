// Receiving a settlement file: the conversation with a scripted loopback host, the file
// checked byte for byte, and on the fake platform the failures of disk and host.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "edi/received_records.h"
#include "edi/settlement_file.h"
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
using testing::WrittenText;
namespace peer = testing::peer;
namespace settlement = testing::settlement;

// The host's message that ends a receive, kept whole here so that one case can send just its first
// 300 bytes.
const std::string kFr13 = settlement::HostMessage("FR13");

// TakeBlock reads raw unsigned bytes. The pointer leads into the message's own buffer and holds
// only while that string lives; a temporary passed in lives to the end of the full expression,
// which is long enough for one call.
const unsigned char* Bytes(const std::string& message) {
  return reinterpret_cast<const unsigned char*>(message.data());
}
const std::string kReceiveCompleteText(kReceiveComplete);

// Runs each receive over a loopback connection into the temporary file path_. A test takes the
// return value first and then calls Finish, so that the host's script is through before
// host.received is looked at.
class FileReceiveTest : public testing::TempFileTest {
 protected:
  // Returns 1 for a completed receive and 0 for a failed one, with the text in result_. The area
  // is not refilled here, so a test that reads the text after several receives has to fill it anew
  // before each.
  int Receive(const LoopbackPeer& host) {
    return exports::RunSettlementReceive(testing::InstalledSettlementLink(),
                                         testing::LoopbackRequest(host.port(), path_),
                                         result_.data());
  }
  // The count at bytes 10 to 15 and the code of every acknowledgement the host received.
  static std::vector<std::string> Acknowledgements(const LoopbackPeer& host) {
    std::vector<std::string> heads;
    // Message 0 is the request "FR01", so the acknowledgements start at 1. The fourteen bytes from
    // byte 10 are six digits of count, "0151" and the code, as in "0000060151FR02".
    for (std::size_t i = 1; i < host.received.size(); ++i) {
      heads.push_back(Field(host.received[i], 10, 14));
    }
    return heads;
  }
  // Filled with '#', so that a byte written behind the text can be told from one left alone.
  std::string result_ = ResultArea();
};

TEST_F(FileReceiveTest, ImmediateEndCreatesAnEmptyFile) {
  LoopbackPeer host(settlement::ServesFile({}));
  ASSERT_EQ(Receive(host), 1);
  ASSERT_TRUE(host.Finish());
  EXPECT_EQ(result_.substr(0, 15), kReceiveCompleteText);
  // Nothing follows the 15 characters of the text, not even a NUL: a terminator would show here as
  // a byte other than '#'.
  EXPECT_EQ(result_.find_first_not_of('#', 15), std::string::npos);
  ASSERT_EQ(host.received.size(), 2u);
  EXPECT_EQ(Field(host.received[0], 0, 34), "ZEPRA123450000000151FR01E120261222");
  // Messages are 1024 bytes long with spaces behind the last field: 34 used and 990 blank in the
  // request, 24 and 1000 in the acknowledgement.
  EXPECT_EQ(Field(host.received[0], 34, 990), std::string(990, ' '));
  EXPECT_EQ(Field(host.received[1], 0, 24), "ZEPRA123450000000151FR03");
  EXPECT_EQ(Field(host.received[1], 24, 1000), std::string(1000, ' '));
  EXPECT_TRUE(FileExists());
  EXPECT_EQ(ReadFile(), "");
}

TEST_F(FileReceiveTest, ImmediateEndLeavesAnExistingFileAsItWas) {
  WriteFile("kept as it is");
  LoopbackPeer host(settlement::ServesFile({}));
  ASSERT_EQ(Receive(host), 1);
  ASSERT_TRUE(host.Finish());
  // The receive appends and does not empty the file first, so a host with nothing to send costs no
  // old data.
  EXPECT_EQ(ReadFile(), "kept as it is");
}

TEST_F(FileReceiveTest, ThirteenRecordsArriveByteForByte) {
  LoopbackPeer host(settlement::ServesFile(settlement::BlocksOfFile(13)));
  ASSERT_EQ(Receive(host), 1);
  ASSERT_TRUE(host.Finish());
  EXPECT_EQ(ReadFile(), SettlementFile(13));
  // Thirteen records come as blocks of 6, 6 and 1. Each "FR02" carries the total with its own
  // block counted in, so 6, 12 and 13, and "FR03" repeats the last total.
  EXPECT_EQ(Acknowledgements(host),
            (std::vector<std::string>{"0000060151FR02", "0000120151FR02", "0000130151FR02",
                                      "0000130151FR03"}));
  for (std::size_t i = 1; i < host.received.size(); ++i) {
    EXPECT_EQ(Field(host.received[i], 0, 10), "ZEPRA12345");
    EXPECT_EQ(Field(host.received[i], 24, 1000), std::string(1000, ' '));
  }
}

// What one "FR12" writes and adds, by its count field and record area.
struct BlockCase {
  const char* name;
  // Two characters as the host sends them, which need not be digits nor agree with the number of
  // records in the area.
  std::string countField;
  std::string recordText;
  std::string written;       // the bytes appended to the file
  const char* runningTotal;  // bytes 10 to 15 of the "FR02"
};

// GoogleTest finds this function by the argument's type and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

class ReceiveBlock : public FileReceiveTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ReceiveBlock, WritesAndCountsAsItsCountSays) {
  const BlockCase& c = GetParam();
  // Old text that is no whole record: the receive appends behind it all the same, and a case that
  // writes nothing must leave these five bytes as they are.
  WriteFile("old\r\n");
  LoopbackPeer host(
      settlement::ServesFile({settlement::DataBlock(c.countField, c.recordText)}));
  ASSERT_EQ(Receive(host), 1);
  ASSERT_TRUE(host.Finish());
  EXPECT_EQ(ReadFile(), "old\r\n" + c.written);
  // The block is acknowledged even when its count adds nothing, so each case gives "FR01", "FR02"
  // and "FR03".
  ASSERT_EQ(host.received.size(), 3u);
  EXPECT_EQ(Field(host.received[1], 10, 14), std::string(c.runningTotal) + "0151FR02");
  EXPECT_EQ(Field(host.received[2], 10, 14), std::string(c.runningTotal) + "0151FR03");
}

// The count says how many records of the area are written, and it is also what the total grows by.
// The two part when the count exceeds the area: "09" writes the six records there and adds nine.
// Spaces, "00" and "-3" write and add nothing, while " 2" is two. A NUL ends the text: with one at
// byte 99 of the area, 99 bytes are written without a line end, and the record still counts as
// one.
INSTANTIATE_TEST_SUITE_P(
    Counts, ReceiveBlock,
    ::testing::Values(
        BlockCase{"Three", "03", BlockText(0, 3), SettlementFile(3), "000003"},
        BlockCase{"ThreeOfSixInTheArea", "03", BlockText(0, 6), SettlementFile(3), "000003"},
        BlockCase{"Spaces", "  ", BlockText(0, 6), "", "000000"},
        BlockCase{"Zero", "00", BlockText(0, 6), "", "000000"},
        BlockCase{"NineWritesTheWholeArea", "09", BlockText(0, 6), SettlementFile(6), "000009"},
        BlockCase{"Negative", "-3", BlockText(0, 6), "", "000000"},
        BlockCase{"NulAtTheHundredthByte", "01", BlockText(0, 1).substr(0, 99) + '\0' + "rest",
                  BlockText(0, 1).substr(0, 99), "000001"},
        BlockCase{"LeadingSpace", " 2", BlockText(0, 2), SettlementFile(2), "000002"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileReceiveTest, SameFileTwiceIsAppendedTwice) {
  for (int run = 0; run < 2; ++run) {
    // Each run has a host of its own. Records already in the file are not looked for, so the
    // second run adds the same seven lines again, 14 in all.
    LoopbackPeer host(settlement::ServesFile(settlement::BlocksOfFile(7)));
    ASSERT_EQ(Receive(host), 1);
    ASSERT_TRUE(host.Finish());
  }
  EXPECT_EQ(ReadFile(), SettlementFile(7) + SettlementFile(7));
}

TEST_F(FileReceiveTest, Fr09AfterTwoBlocksKeepsThemInTheFile) {
  const auto blocks = settlement::BlocksOfFile(12);
  // The third Expect takes the acknowledgement of the second block, so both blocks are in the file
  // before the refusal goes out. The receive then closes without an "FR03" and takes nothing back.
  LoopbackPeer host({peer::Expect(1024), peer::Send(blocks[0]), peer::Expect(1024),
                     peer::Send(blocks[1]), peer::Expect(1024),
                     peer::Send(settlement::ReceiveRefused("0002")), peer::ExpectClosed()});
  EXPECT_EQ(Receive(host), 0);
  ASSERT_TRUE(host.Finish());
  const std::string text(ResultCodeText(reinterpret_cast<const unsigned char*>("0002")));
  // Without a known length, an empty text on both sides would pass the comparison below.
  ASSERT_EQ(text.size(), 32u);
  EXPECT_EQ(WrittenText(result_), text);
  EXPECT_EQ(ReadFile(), SettlementFile(12));
}

TEST_F(FileReceiveTest, EveryResultCodeGivesItsText) {
  for (const char* code : {"0001", "0002", "0003", "0004", "0005", "0006", "0007", "0008",
                           "0009", "0010", "0011", "0012", "0013", "0014", "ABCD", "    "}) {
    LoopbackPeer host({peer::Expect(1024), peer::Send(settlement::ReceiveRefused(code)),
                       peer::ExpectClosed()});
    // A shorter text would otherwise be followed by the rest of a longer one from the code before.
    result_ = ResultArea();
    EXPECT_EQ(Receive(host), 0) << code;
    EXPECT_TRUE(host.Finish()) << code;
    EXPECT_EQ(WrittenText(result_),
              ResultCodeText(reinterpret_cast<const unsigned char*>(code)))
        << code;
  }
}

// Four different endings share one text. In the first three the host closes, once after 300 of a
// message's 1024 bytes, which do not count as a message. In the last it sends a whole message with
// a code from the send conversation, and there it is the receive that has to close.
TEST_F(FileReceiveTest, HostEndingsGiveTheirTexts) {
  const struct {
    const char* name;
    std::vector<testing::PeerStep> script;
  } cases[] = {
      {"closes at once", {peer::Expect(1024), peer::Close()}},
      {"closes after a block",
       {peer::Expect(1024), peer::Send(settlement::BlocksOfFile(1)[0]), peer::Expect(1024),
        peer::Close()}},
      {"closes mid-message",
       {peer::Expect(1024), peer::Send(kFr13.substr(0, 300)), peer::Close()}},
      {"sends another code",
       {peer::Expect(1024), peer::Send(settlement::HostMessage("FT12")), peer::ExpectClosed()}},
  };
  for (const auto& c : cases) {
    LoopbackPeer host(c.script);
    result_ = ResultArea();
    EXPECT_EQ(Receive(host), 0) << c.name;
    EXPECT_TRUE(host.Finish()) << c.name;
    EXPECT_EQ(WrittenText(result_), kHostBlockError) << c.name;
  }
}

TEST_F(FileReceiveTest, ReceivedFileIsSentBackUnchanged) {
  LoopbackPeer source(settlement::ServesFile(settlement::BlocksOfFile(13)));
  ASSERT_EQ(Receive(source), 1);
  ASSERT_TRUE(source.Finish());

  LoopbackPeer target(settlement::TakesFile(3));
  ASSERT_EQ(exports::RunSettlementSend(testing::InstalledSettlementLink(),
                                       testing::LoopbackRequest(target.port(), path_),
                                       result_.data()),
            1);
  ASSERT_TRUE(target.Finish());
  // Message 0 is the request "FT01", so block i is message 1 + i. The bytes before 24 hold the
  // code and total, which differ between the two directions; the comparison therefore starts at
  // the count field.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Field(target.received[1 + i], 24, 906),
              Field(settlement::BlocksOfFile(13)[i], 24, 906))
        << "block " << i;
  }
}

TEST_F(FileReceiveTest, UnopenableFileGivesTheOpenText) {
  path_ += "/no/such/folder/file.dat";
  // The host expects no message, just the close: "FR01" is not sent for a file that cannot be
  // opened.
  LoopbackPeer host({peer::ExpectClosed()});
  EXPECT_EQ(Receive(host), 0);
  EXPECT_TRUE(host.Finish());
  EXPECT_EQ(WrittenText(result_), "File Open Error(" + path_ + ")");
}

// ---- On the fake platform ----------------------------------------------------------------

class FakeReceiveTest : public ::testing::Test {
 protected:
  int Receive() {
    return exports::RunSettlementReceive(testing::InstalledSettlementLink(),
                                         testing::FakeHostRequest("recv.dat"), result_.data());
  }
  // Runs after each test of the fixture, so the failing transfers are also checked for what they
  // leave unreleased.
  void TearDown() override { EXPECT_TRUE(net.AllReleased()); }

  // Has to stand before net, which is built from it: members are built in the order of their
  // declaration.
  FakeCalls calls;
  FakeTransferPlatform net{calls};
  std::string result_ = ResultArea();
};

TEST_F(FakeReceiveTest, SilentHostTimesOutAfterThirtySeconds) {
  // One block and then silence: the first wait is answered and the second runs into the limit. The
  // block stays in the file although the receive fails.
  net.sockets.PeerSends(settlement::BlocksOfFile(1)[0]);
  EXPECT_EQ(Receive(), 0);
  EXPECT_EQ(WrittenText(result_), kHostBlockTimeOut);
  // Every wait 30 s: the socket's receive limit, set once for all of them.
  EXPECT_EQ(net.sockets.receiveLimits, std::vector<std::uint32_t>{30000});
  EXPECT_EQ(net.files.contents["recv.dat"], SettlementFile(1));
}

// Each block is written before its acknowledgement; the file goes to the disk once, after
// the last block and before the end is acknowledged.
TEST_F(FakeReceiveTest, BlocksAreWrittenBeforeTheirAcknowledgementAndFlushedOnce) {
  for (const auto& block : settlement::BlocksOfFile(7)) net.sockets.PeerSends(block);
  net.sockets.PeerSends(kFr13);
  ASSERT_EQ(Receive(), 1);
  std::vector<std::string> order;
  // The log holds other calls too, such as those for the file's size; just the three kinds whose
  // order matters are kept.
  for (const auto& call : calls.calls()) {
    if (call.name == "Files.Append" || call.name == "Files.Flush" ||
        call.name == "Sockets.Send") {
      order.push_back(call.name);
    }
  }
  // Seven records make two blocks. The first send is "FR01", the next two are the "FR02" of each
  // block, and the last is "FR03", which must not go out before the flush has succeeded.
  EXPECT_EQ(order, (std::vector<std::string>{"Sockets.Send", "Files.Append", "Sockets.Send",
                                             "Files.Append", "Sockets.Send", "Files.Flush",
                                             "Sockets.Send"}));
  EXPECT_EQ(net.files.flushedSize["recv.dat"], 7u * 152);
}

// A disk that fails: the blocks before the failure stay whole in the file, the failed one
// is neither kept in part nor acknowledged, and a failed flush leaves the end unacknowledged.
TEST(FakeReceive, WriteFailureKeepsTheBlocksBeforeIt) {
  const struct {
    const char* failing;
    // Calls of that name that succeed before the one that fails.
    int skip;
    // Also the total in the last "FR02", since a block is acknowledged only once it is in the
    // file.
    int recordsKept;
    int acknowledged;  // "FR02" messages sent
  } cases[] = {
      {"Files.Append", 2, 12, 2},  // the third block, of which 100 bytes reach the disk
      {"Files.Size", 1, 6, 1},     // the size before the second block
      {"Files.Flush", 0, 18, 3},   // after the last block: "FR03" is not sent
  };
  for (const auto& c : cases) {
    FakeCalls calls;
    FakeTransferPlatform net(calls);
    // Eight bytes that are no whole line: taking a block back has to return to the size measured
    // before it, not to a multiple of 152.
    net.files.contents["recv.dat"] = "before\r\n";
    // These bytes do land in the file when an append fails, so the contents below match only if
    // the receive cuts them off again.
    net.files.bytesWrittenByFailedAppend = 100;
    for (const auto& block : settlement::BlocksOfFile(18)) net.sockets.PeerSends(block);
    net.sockets.PeerSends(kFr13);
    calls.FailNamed(c.failing, 1, c.skip);
    std::string result = ResultArea();
    EXPECT_EQ(
        exports::RunSettlementReceive(testing::InstalledSettlementLink(),
                                      testing::FakeHostRequest("recv.dat"), result.data()),
        0);
    EXPECT_EQ(WrittenText(result), kFileWriteError) << c.failing;
    EXPECT_EQ(net.files.contents["recv.dat"], "before\r\n" + SettlementFile(c.recordsKept))
        << c.failing;
    const auto sent = net.SentMessages();
    // The extra one is "FR01". With the third append failing, that makes 1 + 2 = 3 messages, the
    // last of them "0000120151FR02".
    ASSERT_EQ(sent.size(), 1u + c.acknowledged) << c.failing;
    char lastAcknowledgement[16];
    std::snprintf(lastAcknowledgement, sizeof lastAcknowledgement, "%06d0151FR02",
                  c.recordsKept);
    EXPECT_EQ(Field(sent.back(), 10, 14), lastAcknowledgement) << c.failing;
    EXPECT_TRUE(net.AllReleased());
  }
}

// After a block taken back, the file takes the next receive and can be sent.
TEST(FakeReceive, FileOfAFailedReceiveTakesTheNextAndCanBeSent) {
  FakeCalls calls;
  FakeTransferPlatform net(calls);
  const std::string earlier = testing::SettlementLine(500);
  net.files.contents["recv.dat"] = earlier;
  // Not quite two lines, which would be 304 bytes. Left in the file, they would shift the lines of
  // the next receive off their 152-byte places, and the send at the end would refuse the file.
  net.files.bytesWrittenByFailedAppend = 300;
  for (const auto& block : settlement::BlocksOfFile(12)) net.sockets.PeerSends(block);
  calls.FailNamed("Files.Append", 1, 1);  // the second block, 300 bytes of it written
  std::string result = ResultArea();
  ASSERT_EQ(exports::RunSettlementReceive(testing::InstalledSettlementLink(),
                                          testing::FakeHostRequest("recv.dat"), result.data()),
            0);
  EXPECT_EQ(WrittenText(result), kFileWriteError);

  // The failed receive has read both of its blocks, so the next one starts with these.
  for (const auto& block : settlement::BlocksOfFile(7)) net.sockets.PeerSends(block);
  net.sockets.PeerSends(kFr13);
  result = ResultArea();
  ASSERT_EQ(exports::RunSettlementReceive(testing::InstalledSettlementLink(),
                                          testing::FakeHostRequest("recv.dat"), result.data()),
            1)
      << WrittenText(result);
  const std::string expected = earlier + SettlementFile(6) + SettlementFile(7);
  ASSERT_EQ(net.files.contents["recv.dat"], expected);

  // The file now has 1 + 6 + 7 = 14 lines, sent as 6, 6 and 2: one "FT12" answers "FT01" and one
  // each of the three blocks, and "FT13" answers "FT03".
  for (int i = 0; i < 4; ++i) net.sockets.PeerSends(settlement::HostMessage("FT12"));
  net.sockets.PeerSends(settlement::HostMessage("FT13"));
  result = ResultArea();
  EXPECT_EQ(exports::RunSettlementSend(testing::InstalledSettlementLink(),
                                       testing::FakeHostRequest("recv.dat"), result.data()),
            1)
      << WrittenText(result);
  EXPECT_EQ(net.files.contents["recv.dat"], expected);
  EXPECT_TRUE(net.AllReleased());
}

// The total that an acknowledgement carries ends at 999,999: a block that would pass it
// ends the receive before it is written, and what was acknowledged stays.
TEST(ReceivedRecordsLimit, BlockPastTheLargestTotalIsRefusedUnwritten) {
  FakeCalls calls;
  testing::FakeFiles files(calls);
  SettlementFileAppender file(files, platform::System());
  ASSERT_TRUE(file.Open("big.dat"));
  // Fed directly, without a host, because the limit takes more than ten thousand blocks to reach.
  ReceivedRecords records(file);
  // A count of 99 takes in the six records of the area each time: 10,101 such blocks make
  // 999,999, the largest total.
  const std::string full = settlement::DataBlock("99", BlockText(0, 6));
  for (int i = 0; i < 10101; ++i) {
    ASSERT_EQ(records.TakeBlock(Bytes(full)), std::nullopt) << "block " << i + 1;
  }
  EXPECT_EQ(records.total(), 999999);
  const std::size_t written = files.contents["big.dat"].size();
  // The file grows by six lines a block and not by 99, here to 9,212,112 bytes: the limit applies
  // to the sum of the counts, not to the lines written.
  EXPECT_EQ(written, 10101u * 6 * 152);

  // The smallest and the largest count that add anything: both 999,999 + 1 and 999,999 + 99 pass
  // the limit.
  for (const char* count : {"01", "99"}) {
    EXPECT_EQ(records.TakeBlock(Bytes(settlement::DataBlock(count, BlockText(0, 1)))),
              TransferError::kFileTooLarge)
        << count;
  }
  // A count of zero leaves the total at 999,999, so this block is still taken, and it writes
  // nothing.
  EXPECT_EQ(records.TakeBlock(Bytes(settlement::DataBlock("00", BlockText(0, 1)))),
            std::nullopt);
  EXPECT_EQ(records.total(), 999999);
  EXPECT_EQ(files.contents["big.dat"].size(), written);
}

TEST_F(FakeReceiveTest, AcknowledgementThatCannotBeSentGivesTheSendText) {
  net.sockets.PeerSends(settlement::BlocksOfFile(1)[0]);
  net.sockets.PeerSends(kFr13);
  // Lets "FR01" through and fails the next send, the "FR02" of the block. The host has no
  // acknowledgement, yet the record stays in the file, so receiving it again would append it a
  // second time.
  calls.FailNamed("Sockets.Send", 1, 1);
  EXPECT_EQ(Receive(), 0);
  EXPECT_EQ(WrittenText(result_), kHostSendError);
  EXPECT_EQ(net.files.contents["recv.dat"], SettlementFile(1)) << "written before the send";
}

TEST_F(FakeReceiveTest, EndAcknowledgementThatCannotBeSentIsAFailure) {
  net.sockets.PeerSends(kFr13);
  // With no blocks the second send is "FR03". The receive counts as failed although nothing was
  // left to fetch.
  calls.FailNamed("Sockets.Send", 1, 1);
  EXPECT_EQ(Receive(), 0);
  EXPECT_EQ(WrittenText(result_), kHostSendError);
}

}  // namespace
}  // namespace zepra::edi
