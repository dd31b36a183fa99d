// Building and reading settlement-file messages.
#include "tools/common/settlement_wire.h"

#include <algorithm>
#include <cstdio>

namespace zepra::tools {
namespace {

// Builds fixed-length settlement messages and reads their fields back. A message starts as all
// blanks, and each field is then written over the bytes at its own offset, so the length must stay
// the same for the later offsets to hold. Numbers are written as zero-padded digits; reading them
// back strictly gives -1 when a character is not a digit, while a more tolerant reader takes
// blanks before the number and text after it.
long DigitsValue(std::string_view digits) {
  long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

Bytes SettlementMessage(std::string_view code) {
  Bytes message(kSettlementMessageLength, ' ');
  // The code has to fill its field: replace swaps kCodeWidth bytes for what it is given, and a
  // shorter code would shift all that follows.
  message.replace(kCodeOffset, kCodeWidth, code.substr(0, kCodeWidth));
  return message;
}

Bytes SettlementMessage(std::string_view prefix, long count, std::string_view code) {
  Bytes message = SettlementMessage(code);
  // A prefix shorter than its field replaces only as many bytes as it has, and the rest stays
  // blank.
  message.replace(0, std::min(prefix.size(), kPrefixLength), prefix.substr(0, kPrefixLength));
  char digits[16];
  // The remainder keeps the count to six digits: 1234567 is written as 234567.
  std::snprintf(digits, sizeof digits, "%06ld", count % 1000000);
  message.replace(kCountOffset, kCountWidth, digits);
  message.replace(kRecordLengthOffset, kRecordLengthText.size(), kRecordLengthText);
  return message;
}

Bytes ResultMessage(std::string_view prefix, std::string_view code, std::string_view result) {
  Bytes message = SettlementMessage(prefix, 0, code);
  PutResultCode(message, result);
  return message;
}

void PutResultCode(Bytes& message, std::string_view result) {
  // The offset depends on the code already in the message, so the code must be written before the
  // result.
  const std::size_t at = CodeOf(message) == "FT09" ? kFt09ResultOffset : kFr09ResultOffset;
  message.replace(at, kResultCodeWidth, result.substr(0, kResultCodeWidth));
}

void PutBlockCount(Bytes& message, long count) {
  char digits[8];
  // Two digits at most: 7 gives "07" and 100 gives "00".
  std::snprintf(digits, sizeof digits, "%02ld", count % 100);
  message.replace(kBlockCountOffset, kBlockCountWidth, digits);
}

void PutRecords(Bytes& message, std::string_view records) {
  // Records beyond the area are cut off; shorter ones leave the rest of the area as it was.
  const std::string_view fitting = records.substr(0, kRecordAreaLength);
  message.replace(kRecordAreaOffset, fitting.size(), fitting);
}

std::string_view PrefixOf(std::string_view message) { return message.substr(0, kPrefixLength); }

std::string_view CodeOf(std::string_view message) {
  // A message that ends before kCodeOffset makes substr throw std::out_of_range.
  return message.substr(kCodeOffset, kCodeWidth);
}

long CountOf(std::string_view message) {
  return DigitsValue(message.substr(kCountOffset, kCountWidth));
}

int BlockCountOf(std::string_view message) {
  return static_cast<int>(DigitsValue(message.substr(kBlockCountOffset, kBlockCountWidth)));
}

int LeadingNumber(std::string_view field) {
  std::size_t at = 0;
  while (at < field.size() && field[at] == ' ') ++at;
  int value = 0;
  // Stops at the first character that is not a digit: "  12A" gives 12 and a blank field 0. The
  // number must fit an int.
  for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
    value = value * 10 + (field[at] - '0');
  }
  return value;
}

int DataBlocksFor(int records) {
  const int perBlock = static_cast<int>(kRecordsPerBlock);
  // Even zero records take one block.
  return records <= perBlock ? 1 : records / perBlock + 1;
}

}  // namespace zepra::tools
