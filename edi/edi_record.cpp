// EdiRecord: a file line set into the fixed record of a data block, and the form of a line.
#include "edi/edi_record.h"

#include <algorithm>
#include <cstring>

#include "wire/control_bytes.h"

namespace zepra::edi {

EdiRecord RecordFromLineText(std::span<const unsigned char> text) {
  const auto end = std::find(text.begin(), text.end(), static_cast<unsigned char>(0));
  const auto used =
      std::min<std::size_t>(static_cast<std::size_t>(end - text.begin()), kRecordDataLength);
  EdiRecord record;
  record.fill(' ');
  std::memcpy(record.data() + (kRecordDataLength - used), text.data(), used);
  record[kRecordDataLength] = wire::kLf;
  return record;
}

bool IsWellFormedFileLine(const unsigned char* line) {
  const unsigned char* dataEnd = line + kRecordDataLength;
  return line[kRecordDataLength] == wire::kCr && line[kRecordDataLength + 1] == wire::kLf &&
         std::find_if(line, dataEnd, [](unsigned char c) {
           return c == wire::kCr || c == wire::kLf;
         }) == dataEnd;
}

}  // namespace zepra::edi
