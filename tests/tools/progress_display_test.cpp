// Transfer progress: a redrawn bar on a terminal, one plain line per block otherwise.
#include "tools/zepra_cli/progress_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace zepra::tools::cli {
namespace {

TEST(ProgressDisplay, PlainLinesWhenNotATerminal) {
  std::FILE* file = std::tmpfile();
  {
    ProgressDisplay display(file);
    const edi::ProgressReporter* reporter = display.reporter();
    reporter->callback(edi::TransferProgress{6, 13, 1}, reporter->context);
    reporter->callback(edi::TransferProgress{12, -1, 2}, reporter->context);
  }
  std::rewind(file);
  char text[256] = {};
  EXPECT_GT(std::fread(text, 1, sizeof text - 1, file), 0u);
  std::fclose(file);
  EXPECT_STREQ(text,
               "progress: 6 of 13 records, 1 blocks\n"
               "progress: 12 records, 2 blocks\n");
}

TEST(ProgressDisplay, ABarOnATerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::FILE* terminal = std::fopen(ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  {
    ProgressDisplay display(terminal);
    display.Show(edi::TransferProgress{3, 6, 1});
    display.Show(edi::TransferProgress{6, 6, 2});
  }
  std::fclose(terminal);
  std::string shown;
  pollfd entry{master, POLLIN, 0};
  char chunk[256];
  while (poll(&entry, 1, 200) > 0) {
    const ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    shown.append(chunk, static_cast<std::size_t>(got));
  }
  close(master);
  EXPECT_NE(shown.find("\r[###############...............] 3 of 6 records, 1 blocks"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\r[##############################] 6 of 6 records, 2 blocks"),
            std::string::npos)
      << shown;
}

}  // namespace
}  // namespace zepra::tools::cli
