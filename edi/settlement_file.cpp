// The settlement file on disk: checking and reading its records, appending received ones.
#include "edi/settlement_file.h"

#include <algorithm>
#include <array>

#include "edi/text_translation.h"

namespace zepra::edi {
namespace {

// Lines taken in by one read while a file is checked: a few reads for a day's file.
constexpr int kLinesPerCheckRead = 128;

// Another appender holds the lock for one block's write; one that holds it far longer is
// stuck, and the append goes on without it (its cut-back then never runs, see AppendText).
constexpr std::uint64_t kLockWaitMs = 5000;
constexpr std::uint32_t kLockRetryMs = 10;

// The file's append lock for the life of the object, taken within kLockWaitMs.
class AppendLock {
 public:
  AppendLock(platform::FileApi& files, platform::SystemApi& clock, platform::FileHandle file)
      : files_(files), file_(file) {
    const std::uint64_t giveUpAt = clock.NowMs() + kLockWaitMs;
    for (;;) {
      lock_ = files_.TryLockAppends(file_);
      if (held() || files_.LastError() != platform::kErrorLockViolation ||
          clock.NowMs() >= giveUpAt) {
        return;
      }
      clock.Sleep(kLockRetryMs);
    }
  }
  ~AppendLock() {
    if (held()) files_.UnlockAppends(file_, lock_);
  }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

  bool held() const { return lock_ != platform::kNoFileLock; }

 private:
  platform::FileApi& files_;
  platform::FileHandle file_;
  platform::FileLock lock_ = platform::kNoFileLock;
};

}  // namespace

SettlementFileHandle::~SettlementFileHandle() {
  if (file_ != platform::kNoFile) files_.Close(file_);
}

bool SettlementFileReader::Open(const char* path) {
  file_ = files_.OpenForReading(path);
  return file_ != platform::kNoFile;
}

bool SettlementFileReader::CountRecords(std::int64_t* recordCount) {
  if (!files_.Size(file_, &size_) || size_ < 0) return false;
  *recordCount = size_ / kFileLineLength;
  return true;
}

LineCheck SettlementFileReader::CheckLines(std::int64_t* badLine) {
  std::array<unsigned char, kLinesPerCheckRead * kFileLineLength> lines;
  const std::int64_t wholeLines = size_ / kFileLineLength;
  for (std::int64_t first = 0; first < wholeLines; first += kLinesPerCheckRead) {
    const int count =
        static_cast<int>(std::min<std::int64_t>(kLinesPerCheckRead, wholeLines - first));
    const int length = count * kFileLineLength;
    if (files_.ReadAt(file_, first * kFileLineLength, lines.data(), length) != length) {
      return LineCheck::kUnreadable;
    }
    for (int i = 0; i < count; ++i) {
      if (!IsWellFormedFileLine(lines.data() + i * kFileLineLength)) {
        *badLine = first + i + 1;
        return LineCheck::kMalformed;
      }
    }
  }
  if (size_ % kFileLineLength != 0) {
    *badLine = wholeLines + 1;
    return LineCheck::kMalformed;
  }
  return LineCheck::kWellFormed;
}

bool SettlementFileReader::ReadRecord(std::int64_t index, EdiRecord* record) {
  std::array<unsigned char, kFileLineLength> line{};
  const int got = files_.ReadAt(file_, index * kFileLineLength, line.data(), kFileLineLength);
  if (got != kFileLineLength) return false;
  std::array<unsigned char, kFileLineLength> text{};
  const std::size_t textLength = TextFromFileBytes(line, text);
  *record = RecordFromLineText(std::span(text).first(textLength));
  return true;
}

bool SettlementFileAppender::Open(const char* path) {
  file_ = files_.OpenForAppending(path);
  return file_ != platform::kNoFile;
}

bool SettlementFileAppender::AppendText(std::span<const unsigned char> text) {
  if (text.empty()) return true;
  const AppendLock lock(files_, clock_, file_);
  std::int64_t sizeBefore = 0;
  if (!files_.Size(file_, &sizeBefore)) return false;
  // In pieces that fit the area even when every byte is an LF; a block's text (at most
  // 906 bytes) is one piece, so it goes to the file in one write.
  constexpr std::size_t kPiece = 1024;
  std::array<unsigned char, 2 * kPiece> bytes{};
  std::int64_t written = 0;
  for (std::size_t done = 0; done < text.size(); done += kPiece) {
    const std::size_t count =
        FileBytesFromText(text.subspan(done, std::min(kPiece, text.size() - done)), bytes);
    int put = 0;
    const bool appended = files_.Append(file_, bytes.data(), static_cast<int>(count), &put);
    written += put;
    if (!appended) {
      // Without the lock another appender of the library may be between its own append
      // and cut-back: nothing is taken back then, the part of a record stays.
      if (lock.held()) CutBack(sizeBefore, written);
      return false;
    }
  }
  return true;
}

void SettlementFileAppender::CutBack(std::int64_t sizeBefore, std::int64_t written) {
  std::int64_t sizeNow = 0;
  // Should the size not show this append's bytes alone at the end, or the cut itself fail,
  // the failure is reported all the same: there is nothing more to try.
  if (written == 0 || !files_.Size(file_, &sizeNow) || sizeNow != sizeBefore + written) return;
  static_cast<void>(files_.Truncate(file_, sizeBefore));
}

bool SettlementFileAppender::Flush() { return files_.Flush(file_); }

}  // namespace zepra::edi
