// Masking of settlement messages by their fields: the head and the codes are shown as they
// are, record data and everything else is masked as free text, field by field.
#include <algorithm>
#include <array>
#include <string_view>

#include "trace/card_masking.h"

namespace zepra::trace {
namespace {

constexpr std::size_t kMessageLength = 1024;
constexpr std::size_t kHeadLength = 24;  // prefix 10, count 6, "0151", code 4
constexpr std::size_t kCodeOffset = 20;
constexpr std::size_t kCodeWidth = 4;
constexpr std::size_t kBlockCountOffset = 24;  // "FT02", "FR12": two digits
constexpr std::size_t kBlockCountWidth = 2;
constexpr std::size_t kRecordAreaOffset = 26;
constexpr std::size_t kRecordsPerBlock = 6;
constexpr std::size_t kRecordDataLength = 150;  // then LF
constexpr std::size_t kBlockRecordLength = 151;
constexpr std::size_t kRequestFieldsLength = 10;  // "FT01", "FR01": kind, "1", eight characters
constexpr std::size_t kFt09ResultOffset = 24;
constexpr std::size_t kFr09ResultOffset = 26;
constexpr std::size_t kResultWidth = 4;

// Fields of a message after its head: [from, to) shown as they are, or masked as text.
struct Field {
  std::size_t from;
  std::size_t to;
  bool shown;
};

// At most the count, six records with their LFs, and the rest.
struct Fields {
  std::array<Field, 16> items{};
  std::size_t count = 0;
};

Fields FieldsOf(std::string_view code) {
  Fields fields;
  auto add = [&](std::size_t from, std::size_t length, bool shown) {
    fields.items[fields.count++] = {from, from + length, shown};
  };
  if (code == "FT02" || code == "FR12") {
    add(kBlockCountOffset, kBlockCountWidth, true);
    for (std::size_t r = 0; r < kRecordsPerBlock; ++r) {
      const std::size_t record = kRecordAreaOffset + r * kBlockRecordLength;
      add(record, kRecordDataLength, false);
      add(record + kRecordDataLength, 1, true);  // the LF
    }
  } else if (code == "FT01" || code == "FR01") {
    add(kHeadLength, kRequestFieldsLength, true);
  } else if (code == "FT09") {
    add(kFt09ResultOffset, kResultWidth, true);
  } else if (code == "FR09") {
    add(kHeadLength, kFr09ResultOffset - kHeadLength, false);
    add(kFr09ResultOffset, kResultWidth, true);
  }
  const std::size_t covered =
      fields.count == 0 ? kHeadLength : fields.items[fields.count - 1].to;
  add(covered, kMessageLength - covered, false);  // the rest, spaces in a well-formed message
  return fields;
}

}  // namespace

void MaskSettlementMessageInPlace(char* message, std::size_t size, char* scratch) {
  // A piece too short to carry its code is all head.
  const std::string_view code = size >= kCodeOffset + kCodeWidth
                                    ? std::string_view(message + kCodeOffset, kCodeWidth)
                                    : std::string_view();
  const Fields fields = FieldsOf(code);  // the code is in the head, which stays as it is
  for (std::size_t i = 0; i < fields.count; ++i) {
    const Field& field = fields.items[i];
    if (field.shown || field.from >= size) continue;
    const std::size_t to = std::min(field.to, size);
    MaskCardDataInPlace(message + field.from, to - field.from, scratch);
  }
  // Bytes beyond one message (a piece that ran on into the next) are free text.
  if (size > kMessageLength) {
    MaskCardDataInPlace(message + kMessageLength, size - kMessageLength, scratch);
  }
}

std::string MaskSettlementMessage(std::string_view message) {
  return MaskedCopy(message, MaskSettlementMessageInPlace);
}

}  // namespace zepra::trace
