// Masking of settlement messages by their fields: the head and the codes are shown as they
// are where they hold what the protocol puts there; everything else is masked as free text.
#include <algorithm>
#include <string_view>

#include "trace/card_masking.h"

namespace zepra::trace {
namespace {

constexpr std::size_t kMessageLength = 1024;
constexpr std::size_t kPrefixLength = 10;
constexpr std::size_t kCountOffset = 10;
constexpr std::size_t kCountWidth = 6;
constexpr std::size_t kRecordLengthOffset = 16;  // "0151"
constexpr std::size_t kCodeOffset = 20;
constexpr std::size_t kCodeWidth = 4;
constexpr std::size_t kHeadLength = 24;
constexpr std::size_t kBlockCountWidth = 2;       // "FT02", "FR12", at 24
constexpr std::size_t kRequestFieldsLength = 10;  // "FT01", "FR01": kind, "1", eight characters
constexpr std::size_t kFt09ResultOffset = 24;
constexpr std::size_t kFr09ResultOffset = 26;
constexpr std::size_t kResultWidth = 4;

constexpr std::string_view kCodes[] = {"FT01", "FT02", "FT03", "FT09", "FT12", "FT13",
                                       "FR01", "FR02", "FR03", "FR09", "FR12", "FR13"};

// The field at `offset` of a message that holds its head: substr's check would throw, and
// take the C++ runtime's exceptions into ZEPRA.dll.
std::string_view HeadField(std::string_view message, std::size_t offset, std::size_t width) {
  return {message.data() + offset, width};
}

bool AllDigits(std::string_view field) {
  return std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A head of the protocol: six digits of count, "0151" and one of its codes. A piece that
// does not begin with one (too short, or not at a message's start) has no fields to trust.
bool HasHead(std::string_view message) {
  if (message.size() < kHeadLength) return false;
  const std::string_view code = HeadField(message, kCodeOffset, kCodeWidth);
  return AllDigits(HeadField(message, kCountOffset, kCountWidth)) &&
         HeadField(message, kRecordLengthOffset, 4) == "0151" &&
         std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

void MaskField(char* message, std::size_t size, std::size_t from, std::size_t to,
               char* scratch) {
  to = std::min(to, size);
  if (from < to) MaskCardDataInPlace(message + from, to - from, scratch);
}

}  // namespace

void MaskSettlementMessageInPlace(char* message, std::size_t size, char* scratch) {
  const std::string_view text(message, size);
  if (!HasHead(text)) {
    MaskCardDataInPlace(message, size, scratch);
    return;
  }
  // The prefix is the caller's: ten bytes hold no card number, but masked on its own all
  // the same. Count, "0151" and the code stay.
  MaskField(message, size, 0, kPrefixLength, scratch);
  const std::string_view code = HeadField(text, kCodeOffset, kCodeWidth);
  std::size_t rest = kHeadLength;  // from here on, free text
  if (code == "FT02" || code == "FR12") {
    // The count stays; the record area with its LFs and what follows is one text, so that
    // a number is found whole wherever it stands, an LF missing or not.
    rest = kHeadLength + kBlockCountWidth;
  } else if (code == "FT01" || code == "FR01") {
    rest = kHeadLength + kRequestFieldsLength;  // ten bytes: no card number fits
  } else if (code == "FT09") {
    rest = kFt09ResultOffset + kResultWidth;
  } else if (code == "FR09") {
    MaskField(message, size, kHeadLength, kFr09ResultOffset, scratch);
    rest = kFr09ResultOffset + kResultWidth;
  }
  MaskField(message, size, rest, std::max(size, kMessageLength), scratch);
}

}  // namespace zepra::trace
