// The settlement file on disk: 152-byte lines of 150 data bytes and CR LF, checked and read
// record by record for sending, and appended to, block by block, when receiving. Files are
// opened in binary mode through the platform; the text-mode translation is ours (CR LF
// read as LF, LF written as CR LF), so a file has the same bytes on Windows and Linux.
#pragma once

#include <cstdint>
#include <span>

#include "edi/edi_record.h"
#include "platform/file_api.h"
#include "platform/system_api.h"

namespace zepra::edi {

enum class LineCheck { kWellFormed, kMalformed, kUnreadable };

// The open file of a transfer, reached through `files`, closed when the object goes.
class SettlementFileHandle {
 public:
  explicit SettlementFileHandle(platform::FileApi& files) : files_(files) {}
  ~SettlementFileHandle();
  SettlementFileHandle(const SettlementFileHandle&) = delete;
  SettlementFileHandle& operator=(const SettlementFileHandle&) = delete;

 protected:
  platform::FileApi& files_;
  platform::FileHandle file_ = platform::kNoFile;
};

// A file being sent.
class SettlementFileReader : public SettlementFileHandle {
 public:
  using SettlementFileHandle::SettlementFileHandle;

  // Opens the file for reading (not locking others out); false when it cannot be opened or
  // is no regular file.
  [[nodiscard]] bool Open(const char* path);

  // The number of whole 152-byte lines, from the file's size; false when the size cannot
  // be read.
  [[nodiscard]] bool CountRecords(std::int64_t* recordCount);

  // Checks every line of the file as counted, reading it in pieces of many lines: each
  // line 150 data bytes without CR or LF, then CR LF, and nothing after the last line.
  // kMalformed with *badLine the number, counted from 1, of the first line that is not so;
  // bytes after the last whole line (a last line cut short, or without its CR LF) are the
  // line after it. kUnreadable on a read error, or when the file is shorter than counted.
  [[nodiscard]] LineCheck CheckLines(std::int64_t* badLine);

  // Reads line `index` (0-based) and makes its EdiRecord. False on a read error, and when
  // the line is no longer whole in the file (the file was cut since it was counted).
  [[nodiscard]] bool ReadRecord(std::int64_t index, EdiRecord* record);

 private:
  std::int64_t size_ = 0;  // as CountRecords found it
};

// A file being received into; `clock` times the wait for another appender's lock.
class SettlementFileAppender : public SettlementFileHandle {
 public:
  SettlementFileAppender(platform::FileApi& files, platform::SystemApi& clock)
      : SettlementFileHandle(files), clock_(clock) {}

  // Opens the file for appending, creating it when missing; what is in it stays. False
  // when it cannot be opened or is no regular file.
  [[nodiscard]] bool Open(const char* path);

  // Appends the record text (LF-ended records) as file lines (CR LF). When they cannot all
  // be written (a full disk), the bytes of them that went in are taken back, so that the
  // file keeps whole lines only and a later receive or send of it works; false then, as
  // when the size could not be read first. Only this append's own bytes are ever taken
  // back: the append and its cut-back hold the file's append lock, which every appender of
  // the library takes (in any process), and when the file has grown by more than those
  // bytes meanwhile (a writer that takes no lock) it is left as it is.
  [[nodiscard]] bool AppendText(std::span<const unsigned char> text);

  // Hands everything appended to the storage device; false when that failed.
  [[nodiscard]] bool Flush();

 private:
  // Takes back the `written` bytes appended after `sizeBefore`, when they are the file's
  // last bytes.
  void CutBack(std::int64_t sizeBefore, std::int64_t written);

  platform::SystemApi& clock_;
};

}  // namespace zepra::edi
