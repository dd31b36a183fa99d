// EdiMessage: building the messages we send and reading the fields of the host's.
#include "edi/edi_message.h"

#include <algorithm>
#include <cstring>

namespace zepra::edi {
namespace {

// "%0*ld" of a count that the caller keeps within the field (0 to 999,999 for six digits,
// 0 to 99 for two); out-of-range values are held at the field's limits.
void WriteDecimal(unsigned char* field, int width, std::int64_t value) {
  // One more than the largest value that fits: a width of 2 gives 100, so 250 is written as 99 and
  // -5 as 00.
  std::int64_t largest = 1;
  for (int i = 0; i < width; ++i) largest *= 10;
  value = std::clamp<std::int64_t>(value, 0, largest - 1);
  // Fills from the right, and once value reaches 0 the remaining places receive zeros: 42 in six
  // places becomes 000042.
  for (int i = width - 1; i >= 0; --i) {
    field[i] = static_cast<unsigned char>('0' + value % 10);
    value /= 10;
  }
}

// Copies the whole text without a bounds check or padding, so offset plus the text's size must
// stay within the message.
void WriteText(EdiMessage& message, int offset, std::string_view text) {
  std::memcpy(message.data() + offset, text.data(), text.size());
}

EdiMessage Head(std::string_view code, const char* headerPrefix, std::int64_t count) {
  EdiMessage message;
  // Spaces go in before any field, so whatever a builder leaves unwritten is sent as blanks.
  message.fill(' ');
  std::memcpy(message.data() + kHeaderPrefixOffset, headerPrefix, kHeaderPrefixWidth);
  WriteDecimal(message.data() + kCountOffset, kCountWidth, count);
  WriteText(message, kRecordLengthOffset, kRecordLengthText);
  WriteText(message, kCodeOffset, code);
  return message;
}

}  // namespace

EdiMessage BuildTransferRequest(std::string_view code, const char* headerPrefix,
                                std::int64_t count, const char* transferSpec) {
  EdiMessage message = Head(code, headerPrefix, count);
  const auto kind = static_cast<unsigned char>(transferSpec[0]);
  message[kKindLetterOffset] = (kind == 'E' || kind == 'D') ? kind : ' ';
  message[kRequestFlagOffset] = kRequestFlag;
  // A fixed-width copy that does not stop at a terminator: transferSpec must be readable up to
  // kSpecSourceOffset + kSpecFieldWidth.
  std::memcpy(message.data() + kSpecFieldOffset, transferSpec + kSpecSourceOffset,
              kSpecFieldWidth);
  return message;
}

EdiMessage BuildDataBlock(const char* headerPrefix, std::int64_t precedingRecords,
                          std::span<const EdiRecord> records) {
  EdiMessage message = Head(kCodeSendBlock, headerPrefix, precedingRecords);
  // Records beyond one block's capacity are left out, and the count field written next gives the
  // number kept, not the number passed.
  records = records.first(std::min<std::size_t>(records.size(), kRecordsPerBlock));
  WriteDecimal(message.data() + kBlockCountOffset, kBlockCountWidth,
               static_cast<std::int64_t>(records.size()));
  // Records are packed from here without gaps; slots after the last one keep the spaces from Head.
  unsigned char* slot = message.data() + kRecordAreaOffset;
  for (const EdiRecord& record : records) {
    std::memcpy(slot, record.data(), kBlockRecordLength);
    slot += kBlockRecordLength;
  }
  return message;
}

EdiMessage BuildCountMessage(std::string_view code, const char* headerPrefix,
                             std::int64_t count) {
  return Head(code, headerPrefix, count);
}

bool HasCode(const unsigned char* message, std::string_view code) {
  // Reads kCodeWidth bytes of code whatever its size, so a shorter code must not be passed.
  return std::memcmp(message + kCodeOffset, code.data(), kCodeWidth) == 0;
}

// Parses within the field's width because no terminator follows it. In a two-character field " 7"
// gives 7, "4X" gives 4 and "-3" gives -3.
int BlockCountOf(const unsigned char* message) {
  const unsigned char* field = message + kBlockCountOffset;
  int i = 0;
  // Leading white space as the standard conversion skips it.
  while (i < kBlockCountWidth && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) {
    ++i;
  }
  int sign = 1;
  if (i < kBlockCountWidth && (field[i] == '+' || field[i] == '-')) {
    sign = field[i] == '-' ? -1 : 1;
    ++i;
  }
  // Stays 0 when no digit follows, so a blank field cannot be told from a count of zero.
  int value = 0;
  for (; i < kBlockCountWidth && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
  }
  return sign * value;
}

}  // namespace zepra::edi
