// The settlement file transfer through the built library, called as an application calls
// it: a 13-record file received from a loopback host, then sent back to another.
#include <gtest/gtest.h>

#include <string>

#include "tests/edi/transfer_test_support.h"
#include "tests/support/loaded_library.h"
#include "tests/support/settlement_data.h"
#include "tests/support/settlement_host.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

using Transfer = int ZEPRA_CALL(const char*, int, const char*, const char*, const char*, char*);

class EdiLibraryTest : public TempFileTest {};

TEST_F(EdiLibraryTest, ThirteenRecordsReceivedAndSentBack) {
  LoadedLibrary library;
  // Has to come before the lookups, which need a loaded library; the next assertion likewise stops
  // the test before a null function pointer is called.
  ASSERT_TRUE(library.loaded()) << LoadedLibrary::file();
  auto* receive = library.Get<Transfer>("EDIRecvDataProcess");
  auto* send = library.Get<Transfer>("EDISendDataProcess");
  ASSERT_TRUE(receive && send);

  LoopbackPeer source(settlement::ServesFile(settlement::BlocksOfFile(13)));
  std::string result = ResultArea();
  ASSERT_EQ(receive(LoopbackPeer::kAddress, source.port(), kHeaderPrefix, path_.c_str(),
                    kTransferSpec, result.data()),
            1);
  ASSERT_TRUE(source.Finish());
  // The text has 14 bytes; the count of 15 takes in the literal's closing zero, so that byte is
  // expected in the result as well. The send result further down is compared without one.
  EXPECT_EQ(WrittenText(result),
            std::string("\xC6\xC4\xC0\xCF \xBC\xF6\xBD\xC5 \xBF\xCF\xB7\xE1", 15));
  EXPECT_EQ(ReadFile(), SettlementFile(13));
  // The last message to the host confirms the end of the file with the full count of 13 records.
  EXPECT_EQ(Field(source.received.back(), 0, 24), "ZEPRA123450000130151FR03");

  // Thirteen records travel as blocks of 6, 6 and 1. The file sent is the one just received, so
  // the first half has to succeed before this one means anything.
  LoopbackPeer target(settlement::TakesFile(3));
  result = ResultArea();
  ASSERT_EQ(send(LoopbackPeer::kAddress, target.port(), kHeaderPrefix, path_.c_str(),
                 kTransferSpec, result.data()),
            1);
  ASSERT_TRUE(target.Finish());
  EXPECT_EQ(WrittenText(result), "\xC6\xC4\xC0\xCF\xC0\xFC\xBC\xDB\xBF\xCF\xB7\xE1");
  // One request, three data blocks and one end message.
  ASSERT_EQ(target.received.size(), 5u);
  EXPECT_EQ(Field(target.received[0], 0, 34), "ZEPRA123450000130151FT01E120261222");
  // Each head starts with the number of records sent before the block, 0, 6 and 12, and ends with
  // the number inside it.
  const char* heads[] = {"0000000151FT0206", "0000060151FT0206", "0000120151FT0201"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Field(target.received[1 + i], 10, 16), heads[i]);
    EXPECT_EQ(Field(target.received[1 + i], 24, 906),
              Field(settlement::BlocksOfFile(13)[i], 24, 906));
  }
  EXPECT_EQ(Field(target.received[4], 10, 14), "0000130151FT03");
}

}  // namespace
}  // namespace zepra::testing
