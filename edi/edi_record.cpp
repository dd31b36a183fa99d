// EdiRecord: a file line set into the fixed record of a data block.
#include "edi/edi_record.h"

#include <algorithm>
#include <cstring>

namespace zepra::edi {

EdiRecord RecordFromLineText(const unsigned char* text, int length) {
  const auto* end = std::find(text, text + length, static_cast<unsigned char>(0));
  const int used = std::min(static_cast<int>(end - text), kRecordDataLength);
  EdiRecord record;
  record.fill(' ');
  std::memcpy(record.data() + (kRecordDataLength - used), text, static_cast<size_t>(used));
  record[kRecordDataLength] = '\n';
  return record;
}

}  // namespace zepra::edi
