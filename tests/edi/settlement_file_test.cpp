// The settlement file: our own text-mode translation, the record of a line, checking and
// reading records, appending blocks, on the real file system and through the fake.
#include "edi/settlement_file.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "edi/edi_record.h"
#include "edi/text_translation.h"
#include "platform/platform.h"
#include "tests/edi/transfer_test_support.h"
#include "tests/support/fake_files.h"
#include "tests/support/fake_system.h"
#include "tests/support/settlement_data.h"

namespace zepra::edi {
namespace {

using testing::FakeCalls;
using testing::FakeFiles;
using testing::FakeSystem;

std::string AsString(const EdiRecord& record) {
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

// The span points into text and copies nothing, so the string must outlive it. The length comes
// from the view, so NUL bytes in the data are kept.
std::span<const unsigned char> Bytes(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::string FromFile(std::string_view raw) {
  unsigned char text[512];
  const std::size_t length = TextFromFileBytes(Bytes(raw), text);
  return std::string(reinterpret_cast<const char*>(text), length);
}

// Each LF without a pairing of its own turns into two bytes, so the output can be twice the input:
// 1,024 bytes hold any text of up to 512. FromFile needs no such reserve, as reading shortens the
// text or keeps its length.
std::string ToFile(std::string_view text) {
  unsigned char raw[1024];
  const std::size_t length = FileBytesFromText(Bytes(text), raw);
  return std::string(reinterpret_cast<const char*>(raw), length);
}

TEST(TextTranslation, CrLfReadAsLfAndLfWrittenAsCrLf) {
  EXPECT_EQ(FromFile("ab\r\ncd\r\n"), "ab\ncd\n");
  EXPECT_EQ(FromFile("a\rb\n\r\r\n"), "a\rb\n\r\n");  // a lone CR and a lone LF stay
  EXPECT_EQ(FromFile("x\r"), "x\r");                  // CR last: nothing follows it
  EXPECT_EQ(ToFile("ab\ncd\n"), "ab\r\ncd\r\n");
  EXPECT_EQ(ToFile("\n\n"), "\r\n\r\n");
  EXPECT_EQ(ToFile("a\rb"), "a\rb");
  // The CR already in the text gets a second one on the way out, giving CR CR LF, and reading
  // removes just the one next to the LF.
  EXPECT_EQ(FromFile(ToFile("one\ntwo\r\n")), "one\ntwo\r\n");  // a round trip keeps any text
}

TEST(EdiRecordOfLine, WholeLineKeepsItsData) {
  const std::string text = FromFile(testing::SettlementLine(4));  // the data and LF
  ASSERT_EQ(text.size(), 151u);
  EXPECT_EQ(AsString(RecordFromLineText(Bytes(text).first(151))), text);
}

TEST(EdiRecordOfLine, TextBeforeANulIsRightAligned) {
  std::string line = testing::SettlementLine(1);
  line[10] = '\0';
  const EdiRecord record = RecordFromLineText(Bytes(line).first(152));
  // The NUL at offset 10 ends the text, so ten bytes remain and go to the right end of the
  // 150-byte data area, behind 140 blanks. What follows the NUL in the line, CR LF included, is
  // dropped, and the record gets its own LF. A NUL in first place gives a blank record, not a
  // failure.
  EXPECT_EQ(AsString(record), std::string(140, ' ') + line.substr(0, 10) + "\n");
  const unsigned char empty[1] = {0};
  EXPECT_EQ(AsString(RecordFromLineText(empty)), std::string(150, ' ') + "\n");
}

class RealSettlementFile : public testing::TempFileTest {};

TEST_F(RealSettlementFile, RecordsCountWholeLinesOnlyAndReadInPlace) {
  WriteFile(testing::SettlementFile(3) + "tail");
  SettlementFileReader reader(platform::Files());
  ASSERT_TRUE(reader.Open(path_.c_str()));
  std::int64_t count = 0;
  ASSERT_TRUE(reader.CountRecords(&count));
  EXPECT_EQ(count, 3);
  EdiRecord record{};
  ASSERT_TRUE(reader.ReadRecord(2, &record));
  EXPECT_EQ(AsString(record), testing::SettlementLine(2).substr(0, 150) + "\n");
  EXPECT_FALSE(reader.ReadRecord(3, &record)) << "the trailing bytes are no whole line";
}

TEST_F(RealSettlementFile, MissingFileDoesNotOpenForReading) {
  SettlementFileReader reader(platform::Files());
  EXPECT_FALSE(reader.Open(path_.c_str()));
}

TEST_F(RealSettlementFile, DirectoryDoesNotOpenForReading) {
  SettlementFileReader reader(platform::Files());
  EXPECT_FALSE(reader.Open(::testing::TempDir().c_str()));
}

TEST_F(RealSettlementFile, AppendingKeepsWhatIsThereAndWritesCrLf) {
  WriteFile("existing\r\n");
  {
    SettlementFileAppender appender(platform::Files(), platform::System());
    ASSERT_TRUE(appender.Open(path_.c_str()));
    const std::string text = testing::BlockText(0, 2);
    ASSERT_TRUE(appender.AppendText(Bytes(text)));
  }
  EXPECT_EQ(ReadFile(), "existing\r\n" + testing::SettlementFile(2));
}

TEST_F(RealSettlementFile, AppendingCreatesAMissingFile) {
  {
    SettlementFileAppender appender(platform::Files(), platform::System());
    ASSERT_TRUE(appender.Open(path_.c_str()));
  }
  EXPECT_EQ(ReadFile(), "");
  EXPECT_TRUE(FileExists());
}

TEST(FakeSettlementFile, ReadErrorIsNoRecordAndTheFileIsClosed) {
  FakeCalls calls;
  FakeFiles files(calls);
  files.contents["a.dat"] = testing::SettlementFile(2);
  calls.FailNamed("Files.ReadAt", 1, 1);
  {
    SettlementFileReader reader(files);
    ASSERT_TRUE(reader.Open("a.dat"));
    EdiRecord record{};
    EXPECT_TRUE(reader.ReadRecord(0, &record));
    EXPECT_FALSE(reader.ReadRecord(1, &record));
  }
  EXPECT_EQ(files.openFiles(), 0);
}

// Appending does not flush: the receive flushes once, at the end.
TEST(FakeSettlementFile, AppendedTextIsFlushedOnlyWhenAsked) {
  FakeCalls calls;
  FakeFiles files(calls);
  {
    SettlementFileAppender appender(files, platform::System());
    ASSERT_TRUE(appender.Open("b.dat"));
    const std::string text = testing::BlockText(0, 1);
    ASSERT_TRUE(appender.AppendText(Bytes(text)));
    ASSERT_TRUE(appender.AppendText(Bytes(text)));
    EXPECT_EQ(files.flushedSize["b.dat"], 0u);
    EXPECT_TRUE(appender.Flush());
    EXPECT_EQ(files.flushedSize["b.dat"], 304u);
    calls.FailNamed("Files.Flush");
    EXPECT_FALSE(appender.Flush());
  }
  EXPECT_EQ(files.openFiles(), 0);
  // Each append holds the append lock from before it reads the size until it is done.
  EXPECT_EQ(calls.Names(),
            (std::vector<std::string>{
                "Files.OpenForAppending", "Files.TryLockAppends", "Files.Size", "Files.Append",
                "Files.UnlockAppends", "Files.TryLockAppends", "Files.Size", "Files.Append",
                "Files.UnlockAppends", "Files.Flush", "Files.Flush", "Files.Close"}));
}

// A block that the disk takes only in part (it fills up) is taken back whole, so the file
// keeps whole lines and the next block lands where this one began; but only its own bytes,
// and only while it holds the append lock that keeps the library's other appenders out.
TEST(FakeSettlementFile, FailedAppendIsTakenBack) {
  const std::string before = testing::SettlementFile(2);
  const std::string part = testing::SettlementFile(1).substr(0, 100);
  const std::string other = testing::SettlementLine(7);
  const struct {
    const char* name;
    std::vector<const char*> failing;
    std::string contentsAfterFailure;
    std::string appendedByOther = "";  // by a writer that takes no lock, meanwhile
    bool lockedElsewhere = false;
  } cases[] = {
      {"append writes part", {"Files.Append"}, before},
      {"size unreadable first", {"Files.Size"}, before},
      // Nothing more can be done when the disk refuses to cut as well: the part stays.
      {"cut refused too", {"Files.Append", "Files.Truncate"}, before + part},
      // The file grew by more than this append's bytes: another's are not cut away.
      {"another writer appended meanwhile", {"Files.Append"}, before + part + other, other},
      // Another appender held the lock past the wait: without it, nothing is taken back.
      {"lock held elsewhere", {"Files.Append"}, before + part, "", true},
      {"lock refused", {"Files.Append", "Files.TryLockAppends"}, before + part},
  };
  for (const auto& c : cases) {
    FakeCalls calls;
    FakeFiles files(calls);
    FakeSystem system(calls);
    files.contents["c.dat"] = before;
    files.bytesWrittenByFailedAppend = 100;
    files.appendedByOtherOnFailure = c.appendedByOther;
    files.lockedElsewhere["c.dat"] = c.lockedElsewhere;
    for (const char* name : c.failing) calls.FailNamed(name);
    const std::uint64_t startMs = system.nowMs;
    {
      SettlementFileAppender appender(files, system);
      ASSERT_TRUE(appender.Open("c.dat"));
      const std::string text = testing::BlockText(0, 6);
      EXPECT_FALSE(appender.AppendText(Bytes(text))) << c.name;
      EXPECT_EQ(files.contents["c.dat"], c.contentsAfterFailure) << c.name;
      EXPECT_EQ(files.locksHeld["c.dat"], 0) << c.name;
      // A lock held elsewhere is waited for a few seconds, not for ever.
      EXPECT_EQ(system.nowMs - startMs >= 5000, c.lockedElsewhere) << c.name;
      EXPECT_LE(system.nowMs - startMs, 5100u) << c.name;
      if (c.contentsAfterFailure == before) {
        EXPECT_TRUE(appender.AppendText(Bytes(text)));
        EXPECT_EQ(files.contents["c.dat"], before + testing::SettlementFile(6)) << c.name;
      }
    }
    EXPECT_EQ(files.openFiles(), 0) << c.name;
  }
}

// ---- The lines of a file to be sent -----------------------------------------------------

struct LineCase {
  const char* name;
  std::string file;
  std::int64_t badLine;  // 0: well formed
};

// gtest finds this by argument-dependent lookup when it prints a parameter; otherwise a failure
// would show the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

std::string WithByte(std::string file, std::size_t at, char byte) {
  file[at] = byte;
  return file;
}

// Line `index` (0-based) of `count` lines with `cut` data bytes taken out of it.
std::string FileWithShortLine(int count, int index, std::size_t cut) {
  std::string file = testing::SettlementFile(count);
  file.erase(static_cast<std::size_t>(index) * 152, cut);
  return file;
}

std::string WithLfOnly(const std::string& file) {
  std::string lines;
  for (std::size_t at = 0; at < file.size(); at += 152) lines += file.substr(at, 150) + "\n";
  return lines;
}

class LineCheckOnDisk : public testing::TempFileTest,
                        public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineCheckOnDisk, FirstBadLineIsNamed) {
  WriteFile(GetParam().file);
  SettlementFileReader reader(platform::Files());
  ASSERT_TRUE(reader.Open(path_.c_str()));
  std::int64_t count = 0;
  ASSERT_TRUE(reader.CountRecords(&count));
  std::int64_t badLine = 0;
  const LineCheck check = reader.CheckLines(&badLine);
  if (GetParam().badLine == 0) {
    EXPECT_EQ(check, LineCheck::kWellFormed);
  } else {
    EXPECT_EQ(check, LineCheck::kMalformed);
    EXPECT_EQ(badLine, GetParam().badLine);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LineCheckOnDisk,
    ::testing::Values(
        LineCase{"Empty", "", 0}, LineCase{"ThreeLines", testing::SettlementFile(3), 0},
        LineCase{"NulInTheData", WithByte(testing::SettlementFile(2), 152 + 10, '\0'), 0},
        LineCase{"LfOnly", WithLfOnly(testing::SettlementFile(4)), 1},
        LineCase{"ThirdLineThirtyBytesShort", FileWithShortLine(5, 2, 30), 3},
        LineCase{"CrInTheData", WithByte(testing::SettlementFile(3), 152 + 40, '\r'), 2},
        LineCase{"LfInTheData", WithByte(testing::SettlementFile(5), 3 * 152 + 149, '\n'), 4},
        LineCase{"EndSwapped",
                 WithByte(WithByte(testing::SettlementFile(2), 150, '\n'), 151, '\r'), 1},
        LineCase{"LastLineWithoutCrLf", testing::SettlementFile(2) + std::string(150, 'x'), 3},
        LineCase{"EmptyLineAtTheEnd", testing::SettlementFile(2) + "\r\n", 3},
        LineCase{"LongLastLine", testing::SettlementFile(3) + "Z", 4},
        // Past the lines of one read of the check.
        LineCase{"BadLineInTheSecondRead", FileWithShortLine(200, 169, 1), 170},
        LineCase{"ShortPieceAfterTwoReads", testing::SettlementFile(130) + "tail", 131}),
    [](const auto& info) { return std::string(info.param.name); });

// The check reads many lines at a time; a read error and a file cut after it was counted
// are both no verdict on its lines.
TEST(FakeSettlementFile, CheckReadsInPiecesAndTellsReadErrorsApart) {
  const struct {
    const char* name;
    bool failRead;
    std::size_t cutTo;  // 0: not cut
    LineCheck check;
    int reads;
  } cases[] = {
      {"well formed", false, 0, LineCheck::kWellFormed, 3},
      {"read error", true, 0, LineCheck::kUnreadable, 1},
      {"cut after counting", false, 100 * 152, LineCheck::kUnreadable, 1},
  };
  for (const auto& c : cases) {
    FakeCalls calls;
    FakeFiles files(calls);
    files.contents["d.dat"] = testing::SettlementFile(300);
    if (c.failRead) calls.FailNamed("Files.ReadAt");
    if (c.cutTo != 0) files.cuts["d.dat"] = {0, c.cutTo};
    SettlementFileReader reader(files);
    ASSERT_TRUE(reader.Open("d.dat"));
    std::int64_t count = 0;
    ASSERT_TRUE(reader.CountRecords(&count));
    std::int64_t badLine = 0;
    EXPECT_EQ(reader.CheckLines(&badLine), c.check) << c.name;
    EXPECT_EQ(calls.Count("Files.ReadAt"), c.reads) << c.name;
  }
}

// ---- The real file backend ---------------------------------------------------------------

class RealFileSeam : public testing::TempFileTest {};

// Neither open takes what is no regular file, and neither waits for the other end of a FIFO.
TEST_F(RealFileSeam, OnlyRegularFilesOpen) {
  const testing::NonRegularFiles special(path_ + ".fifo");
  auto& files = platform::Files();
  for (const std::string& path : special.paths) {
    platform::FileHandle reading = 0;
    platform::FileHandle appending = 0;
    // Opening a FIFO can block until its other end is opened, so the opens run under a time limit
    // and Unblock is there to release one that hangs. The handles are captured by reference and
    // must stay alive until the opens return.
    ASSERT_TRUE(testing::ReturnsInTime(
        [&] {
          reading = files.OpenForReading(path.c_str());
          appending = files.OpenForAppending(path.c_str());
        },
        [&] { special.Unblock(); }))
        << path << " made an open wait";
    EXPECT_EQ(reading, platform::kNoFile) << path;
    EXPECT_EQ(appending, platform::kNoFile) << path;
    for (const platform::FileHandle opened : {reading, appending}) {
      if (opened != platform::kNoFile)
        files.Close(opened);  // opened in error: closed all the same
    }
  }
}

TEST_F(RealFileSeam, TruncateTakesBackWhatWasAppended) {
  WriteFile("kept\r\n");
  auto& files = platform::Files();
  const platform::FileHandle file = files.OpenForAppending(path_.c_str());
  ASSERT_NE(file, platform::kNoFile);
  int written = 0;
  EXPECT_TRUE(files.Append(file, "half a rec", 10, &written));
  EXPECT_EQ(written, 10);
  EXPECT_TRUE(files.Truncate(file, 6));
  EXPECT_TRUE(files.Append(file, "next\r\n", 6, &written));  // still at the end
  files.Close(file);
  EXPECT_EQ(ReadFile(), "kept\r\nnext\r\n");
}

// The append lock keeps a second opener (another appender) out of the lock, and no one out
// of the data: the second still appends, a reader still reads.
TEST_F(RealFileSeam, AppendLockKeepsOthersOutOfTheLockOnly) {
  WriteFile("kept\r\n");
  auto& files = platform::Files();
  const platform::FileHandle first = files.OpenForAppending(path_.c_str());
  const platform::FileHandle second = files.OpenForAppending(path_.c_str());
  ASSERT_NE(first, platform::kNoFile);
  ASSERT_NE(second, platform::kNoFile);
  const platform::FileLock held = files.TryLockAppends(first);
  EXPECT_NE(held, platform::kNoFileLock);
  EXPECT_EQ(files.TryLockAppends(second), platform::kNoFileLock);
  EXPECT_EQ(files.LastError(), platform::kErrorLockViolation);
  int written = 0;
  EXPECT_TRUE(files.Append(second, "more\r\n", 6, &written));
  EXPECT_EQ(ReadFile(), "kept\r\nmore\r\n");
  if (held != platform::kNoFileLock) files.UnlockAppends(first, held);
  const platform::FileLock next = files.TryLockAppends(second);
  EXPECT_NE(next, platform::kNoFileLock);
  if (next != platform::kNoFileLock) files.UnlockAppends(second, next);
  files.Close(first);
  files.Close(second);
}

}  // namespace
}  // namespace zepra::edi
