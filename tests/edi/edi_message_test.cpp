// EdiMessage: the byte layout of every message we send, the fields read from the host's.
#include "edi/edi_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zepra::edi {
namespace {

// Builds each kind of outgoing message and compares it byte by byte, then reads the code and the
// block count out of hand-made incoming ones. A message is 1024 bytes: a 10-byte prefix, six count
// digits, "0151" and a four-byte code, then a body that depends on the code, with spaces up to the
// end. The tests check those spaces too, so a builder that leaves bytes unset fails. The sample
// prefix and spec are longer than what is used, or hold other bytes in between, to show exactly
// which ones are taken.
constexpr char kPrefix[] = "HDR4567890";    // 10 bytes are taken
constexpr char kSpec[] = "E..ABCDEFGHxyz";  // kind E, bytes 3 to 10 "ABCDEFGH"

std::string Bytes(const EdiMessage& message, int offset, int width) {
  // The explicit width keeps zero bytes, where a plain C string would stop at the first.
  return std::string(reinterpret_cast<const char*>(message.data()) + offset,
                     static_cast<std::size_t>(width));
}

std::string Spaces(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

TEST(EdiMessage, SendRequestLayout) {
  const EdiMessage message = BuildTransferRequest(kCodeSendRequest, kPrefix, 13, kSpec);
  EXPECT_EQ(Bytes(message, 0, 34),
            "HDR4567890000013"
            "0151"
            "FT01"
            "E1ABCDEFGH");
  // 34 bytes of fields and 990 spaces make up the 1024.
  EXPECT_EQ(Bytes(message, 34, 990), Spaces(990));
}

TEST(EdiMessage, ReceiveRequestCarriesZeroCount) {
  const char spec[] = "D  12345678";
  const EdiMessage message = BuildTransferRequest(kCodeReceiveRequest, kPrefix, 0, spec);
  EXPECT_EQ(Bytes(message, 0, 34),
            "HDR4567890000000"
            "0151"
            "FR01"
            "D112345678");
  EXPECT_EQ(Bytes(message, 34, 990), Spaces(990));
}

TEST(EdiMessage, KindLetterIsEOrDOrASpace) {
  const struct {
    char first;
    char expected;
  } cases[] = {{'E', 'E'}, {'D', 'D'}, {'e', ' '},  {'d', ' '},
               {'X', ' '}, {' ', ' '}, {'\0', ' '}, {'\xB0', ' '}};
  for (const auto& c : cases) {
    // The "?" only holds the place for the letter under test. With '\0' there the spec looks empty
    // as a C string, yet the '1' must still follow the space.
    char spec[] = "?..ABCDEFGH";
    spec[0] = c.first;
    const EdiMessage message = BuildTransferRequest(kCodeSendRequest, kPrefix, 0, spec);
    EXPECT_EQ(message[24], static_cast<unsigned char>(c.expected)) << int(c.first);
    EXPECT_EQ(message[25], '1');
  }
}

TEST(EdiMessage, HeaderPrefixCopiedAsBytes) {
  // Exactly ten bytes without a closing zero, and one zero inside: the prefix has to be copied by
  // length, since string functions would stop early or run past it.
  const char prefix[10] = {'A', '\0', 'B', ' ', '\x81', 'C', 'D', 'E', 'F', 'G'};
  const EdiMessage message = BuildCountMessage(kCodeSendEnd, prefix, 0);
  EXPECT_EQ(Bytes(message, 0, 10), std::string(prefix, 10));
}

TEST(EdiMessage, EmptyDataBlock) {
  const EdiMessage message = BuildDataBlock(kPrefix, 12, {});
  EXPECT_EQ(Bytes(message, 0, 26),
            "HDR4567890000012"
            "0151"
            "FT02"
            "00");
  EXPECT_EQ(Bytes(message, 26, 998), Spaces(998));
}

TEST(EdiMessage, DataBlockCarriesRecordsInOrder) {
  EdiRecord records[2];
  records[0].fill('a');
  records[1].fill('b');
  // A record is 151 bytes and its last one is the line feed.
  records[0][150] = records[1][150] = '\n';
  const EdiMessage message = BuildDataBlock(kPrefix, 6, records);
  EXPECT_EQ(Bytes(message, 10, 16),
            "000006"
            "0151"
            "FT02"
            "02");
  EXPECT_EQ(Bytes(message, 26, 151), std::string(150, 'a') + "\n");
  // Records start at byte 26 and follow each other without a gap: 26 + 151 is 177, and the spaces
  // begin at 328.
  EXPECT_EQ(Bytes(message, 177, 151), std::string(150, 'b') + "\n");
  EXPECT_EQ(Bytes(message, 328, 696), Spaces(696));
}

TEST(EdiMessage, CountMessages) {
  EXPECT_EQ(Bytes(BuildCountMessage(kCodeSendEnd, kPrefix, 7), 10, 14), "0000070151FT03");
  EXPECT_EQ(Bytes(BuildCountMessage(kCodeBlockReceived, kPrefix, 3), 10, 14), "0000030151FR02");
  const EdiMessage end = BuildCountMessage(kCodeEndReceived, kPrefix, 999999);
  EXPECT_EQ(Bytes(end, 10, 14), "9999990151FR03");
  EXPECT_EQ(Bytes(end, 24, 1000), Spaces(1000));
  // The six digits cannot carry more; the count is held at their limit.
  EXPECT_EQ(Bytes(BuildCountMessage(kCodeBlockReceived, kPrefix, 1234567), 10, 6), "999999");
}

TEST(EdiMessage, CodeComparedAsFourBytes) {
  EdiMessage message;
  message.fill(' ');
  std::memcpy(message.data() + 20, "FT12", 4);
  EXPECT_TRUE(HasCode(message.data(), kCodeGoAhead));
  EXPECT_FALSE(HasCode(message.data(), kCodeSendDone));
  std::memcpy(message.data() + 20, "ft12", 4);
  EXPECT_FALSE(HasCode(message.data(), kCodeGoAhead));
  // Bytes 20 to 23 now read "T122": the last three characters of the shifted code and the 2 left
  // over from before.
  std::memcpy(message.data() + 19, "FT12", 4);  // one byte early
  EXPECT_FALSE(HasCode(message.data(), kCodeGoAhead));
}

TEST(EdiMessage, BlockCountReadAsDecimalText) {
  // Only two bytes belong to the count, so "033" must give 3 and not 33. Leading blanks and a sign
  // are accepted, reading stops at the first byte that is no digit, and a field without digits
  // gives 0. Values such as 99 and -9 come back as they are, although a block has room for only
  // six records (998 / 151), so a caller cannot take the result to be in range.
  const struct {
    const char* field;  // bytes 24 and 25, then the first record byte
    int count;
  } cases[] = {{"033", 3},  {"06x", 6}, {"09 ", 9},  {"99 ", 99}, {"  1", 0},
               {"00 ", 0},  {" 31", 3}, {"3 9", 3},  {"+59", 5},  {"-1 ", -1},
               {"-99", -9}, {"x1 ", 0}, {"\t4 ", 4}, {"1x ", 1},  {"--1", 0}};
  for (const auto& c : cases) {
    EdiMessage message;
    message.fill(' ');
    std::memcpy(message.data() + 24, c.field, 3);
    EXPECT_EQ(BlockCountOf(message.data()), c.count) << '"' << c.field << '"';
  }
}

}  // namespace
}  // namespace zepra::edi
