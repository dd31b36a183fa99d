// The settlement file on disk: checking and reading its records, appending received ones.
#include "edi/settlement_file.h"

#include <algorithm>
#include <array>

#include "edi/text_translation.h"
#include "platform/platform.h"

namespace zepra::edi {
namespace {

// Lines taken in by one read while a file is checked: a few reads for a day's file.
constexpr int kLinesPerCheckRead = 128;

}  // namespace

SettlementFileHandle::~SettlementFileHandle() {
  if (file_ != platform::kNoFile) platform::Files().Close(file_);
}

bool SettlementFileReader::Open(const char* path) {
  file_ = platform::Files().OpenForReading(path);
  return file_ != platform::kNoFile;
}

bool SettlementFileReader::CountRecords(std::int64_t* recordCount) {
  if (!platform::Files().Size(file_, &size_) || size_ < 0) return false;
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
    if (platform::Files().ReadAt(file_, first * kFileLineLength, lines.data(), length) !=
        length) {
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
  const int got =
      platform::Files().ReadAt(file_, index * kFileLineLength, line.data(), kFileLineLength);
  if (got != kFileLineLength) return false;
  std::array<unsigned char, kFileLineLength> text{};
  const std::size_t textLength = TextFromFileBytes(line, text);
  *record = RecordFromLineText(std::span(text).first(textLength));
  return true;
}

bool SettlementFileAppender::Open(const char* path) {
  file_ = platform::Files().OpenForAppending(path);
  return file_ != platform::kNoFile;
}

bool SettlementFileAppender::AppendText(std::span<const unsigned char> text) {
  if (text.empty()) return true;
  auto& files = platform::Files();
  std::int64_t sizeBefore = 0;
  if (!files.Size(file_, &sizeBefore)) return false;
  // In pieces that fit the area even when every byte is an LF; a block's text (at most
  // 906 bytes) is one piece, so it goes to the file in one write.
  constexpr std::size_t kPiece = 1024;
  std::array<unsigned char, 2 * kPiece> bytes{};
  for (std::size_t done = 0; done < text.size(); done += kPiece) {
    const std::size_t count =
        FileBytesFromText(text.subspan(done, std::min(kPiece, text.size() - done)), bytes);
    if (!files.Append(file_, bytes.data(), static_cast<int>(count))) {
      // Taken back, so that no part of a record stays. Should even that fail, the failure
      // is reported all the same: there is nothing more to try.
      files.Truncate(file_, sizeBefore);
      return false;
    }
  }
  return true;
}

bool SettlementFileAppender::Flush() { return platform::Files().Flush(file_); }

}  // namespace zepra::edi
