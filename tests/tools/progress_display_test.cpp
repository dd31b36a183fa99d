// Transfer progress: counted from the settlement messages a tap sees, a redrawn bar on a
// terminal, one plain line per block otherwise.
#include "tools/zepra_cli/progress_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace zepra::tools::cli {
namespace {

// Checks the two halves of the progress report: TransferCounter turns tapped messages into running
// totals, and ProgressDisplay prints such totals. The display tests pass in fixed snapshots and
// read the output back from a temporary file or a pseudo-terminal. The counter test passes
// messages in conversation order, because a counter carries its total and sums from one call to
// the next. A record total of -1 stands for an unknown total in both halves.
TEST(ProgressDisplay, PlainLinesWhenNotATerminal) {
  std::FILE* file = std::tmpfile();
  {
    // The inner scope ends the display while the stream is still open, so anything its destructor
    // writes is part of the comparison.
    ProgressDisplay display(file);
    display.Show(TransferProgress{6, 13, 1});
    display.Show(TransferProgress{12, -1, 2});
  }
  // A stream open for update must be repositioned between writing and reading; the rewind does
  // that and also returns to the start.
  std::rewind(file);
  char text[256] = {};
  EXPECT_GT(std::fread(text, 1, sizeof text - 1, file), 0u);
  std::fclose(file);
  EXPECT_STREQ(text,
               "progress: 6 of 13 records, 1 blocks\n"
               "progress: 12 records, 2 blocks\n");
}

TEST(ProgressDisplay, ABarOnATerminal) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. The slave
  // can be opened only after grantpt and unlockpt.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::FILE* terminal = std::fopen(ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  {
    ProgressDisplay display(terminal);
    display.Show(TransferProgress{3, 6, 1});
    display.Show(TransferProgress{6, 6, 2});
  }
  // Closing flushes the buffered output into the pseudo-terminal; without it the loop below could
  // find nothing to read.
  std::fclose(terminal);
  std::string shown;
  pollfd entry{master, POLLIN, 0};
  char chunk[256];
  // Ends after 200 ms of silence, or when the read fails or returns nothing once the slave is
  // closed.
  while (poll(&entry, 1, 200) > 0) {
    const ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    shown.append(chunk, static_cast<std::size_t>(got));
  }
  close(master);
  // The bar has 30 cells, so 3 of 6 records fill 15. The leading carriage return moves back to the
  // start of the line, which lets the next bar overwrite this one.
  EXPECT_NE(shown.find("\r[###############...............] 3 of 6 records, 1 blocks"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\r[##############################] 6 of 6 records, 2 blocks"),
            std::string::npos)
      << shown;
}

// A settlement message: the head, then `body` from byte 24 on.
SplitMessage Message(const std::string& head, const std::string& body) {
  // The heads used below are 16 + 8 = 24 characters, which puts the body at byte 24. A head of
  // another length would shift the count field.
  std::string bytes = head + body;
  bytes.resize(1024, ' ');
  return {bytes, 0};
}

TEST(TransferCounter, TheTotalOfFt01AndTheCountsOfTheBlocks) {
  TransferCounter send;
  // FT01 yields no progress of its own, but the counter keeps the 13 from the digits 000013 for
  // later blocks.
  EXPECT_EQ(send.Count(Direction::kFromLibrary, Message("ZEPRA00001000013"
                                                        "0151FT01",
                                                        "E1")),
            std::nullopt);
  const auto first = send.Count(Direction::kFromLibrary, Message("ZEPRA00001000000"
                                                                 "0151FT02",
                                                                 "06"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->recordsDone, 6);
  EXPECT_EQ(first->recordTotal, 13);
  EXPECT_EQ(first->blocksDone, 1);
  EXPECT_EQ(send.Count(Direction::kToLibrary, Message("ZEPRA00001000000"
                                                      "0151FT12",
                                                      "")),
            std::nullopt);
  // The block's own count, 01, is added to the 6 already held, giving 7; the 000006 in the head is
  // not added.
  const auto second = send.Count(Direction::kFromLibrary, Message("ZEPRA00001000006"
                                                                  "0151FT02",
                                                                  "01"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->recordsDone, 7);
  EXPECT_EQ(second->blocksDone, 2);

  // A new counter, so the total of 13 from the send cannot leak into the receive.
  TransferCounter receive;
  const auto block = receive.Count(Direction::kToLibrary, Message("ZEPRA00001000000"
                                                                  "0151FR12",
                                                                  " 3"));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->recordsDone, 3);
  EXPECT_EQ(block->recordTotal, -1) << "a receive announces no total";
  EXPECT_EQ(receive
                .Count(Direction::kToLibrary, Message("ZEPRA00001000003"
                                                      "0151FR12",
                                                      "  "))
                ->recordsDone,
            3)
      << "a count of spaces counts as 0, as the library reads it";
}

}  // namespace
}  // namespace zepra::tools::cli
