// The settlement file on disk: reading its records, appending received ones.
#include "edi/settlement_file.h"

#include <array>

#include "edi/text_translation.h"
#include "platform/platform.h"

namespace zepra::edi {

SettlementFileReader::~SettlementFileReader() {
  if (file_ != platform::kNoFile) platform::Files().Close(file_);
}

bool SettlementFileReader::Open(const char* path) {
  file_ = platform::Files().OpenForReading(path);
  return file_ != platform::kNoFile;
}

bool SettlementFileReader::CountRecords(std::int64_t* recordCount) {
  std::int64_t size = 0;
  if (!platform::Files().Size(file_, &size) || size < 0) return false;
  *recordCount = size / kFileLineLength;
  return true;
}

bool SettlementFileReader::ReadRecord(std::int64_t index, EdiRecord* record) {
  std::array<unsigned char, kFileLineLength> line{};
  const int got =
      platform::Files().ReadAt(file_, index * kFileLineLength, line.data(), kFileLineLength);
  if (got != kFileLineLength) return false;
  std::array<unsigned char, kFileLineLength> text{};
  const int textLength = TextFromFileBytes(line.data(), kFileLineLength, text.data());
  *record = RecordFromLineText(text.data(), textLength);
  return true;
}

SettlementFileAppender::~SettlementFileAppender() {
  if (file_ != platform::kNoFile) platform::Files().Close(file_);
}

bool SettlementFileAppender::Open(const char* path) {
  file_ = platform::Files().OpenForAppending(path);
  return file_ != platform::kNoFile;
}

bool SettlementFileAppender::AppendText(const unsigned char* text, int length) {
  if (length <= 0) return true;
  // One block's text at a time: at most 906 bytes, twice that with every LF a CR LF.
  std::array<unsigned char, 2 * 1024> bytes{};
  if (length > static_cast<int>(bytes.size() / 2)) return false;
  const int count = FileBytesFromText(text, length, bytes.data());
  return platform::Files().Append(file_, bytes.data(), count) && platform::Files().Flush(file_);
}

}  // namespace zepra::edi
