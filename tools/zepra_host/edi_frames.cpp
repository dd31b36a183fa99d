// Building and reading settlement-file messages on the host's side.
#include "tools/zepra_host/edi_frames.h"

#include <cstdio>

namespace zepra::tools::host {
namespace {

// Writes and reads settlement messages by fixed byte offsets. Builders start from a message full
// of spaces and overwrite fields with text of equal width, so the length stays 1024; readers cut a
// field out and turn digits into a number, or -1 at the first other character.
long DigitsValue(std::string_view digits) {
  long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

Bytes MakeHostMessage(std::string_view prefix, long count, std::string_view code) {
  Bytes message(kEdiMessageLength, ' ');
  // Replaces just as many bytes as the prefix has, up to ten, so a short one keeps its trailing
  // spaces.
  message.replace(0, std::min(prefix.size(), kPrefixLength), prefix.substr(0, kPrefixLength));
  char digits[16];
  // The remainder keeps the field six wide: 1234567 is written as 234567.
  std::snprintf(digits, sizeof digits, "%06ld", count % 1000000);
  message.replace(kCountOffset, kCountWidth, digits);
  message.replace(kRecordLengthOffset, 4, kRecordLengthText);
  // The code must have four characters; a shorter one would shorten the message.
  message.replace(kCodeOffset, kCodeWidth, code.substr(0, kCodeWidth));
  return message;
}

Bytes MakeResultMessage(std::string_view prefix, std::string_view code, std::string_view result,
                        std::size_t resultOffset) {
  Bytes message = MakeHostMessage(prefix, 0, code);
  message.replace(resultOffset, 4, result.substr(0, 4));
  return message;
}

std::string PrefixOf(const Bytes& message) { return message.substr(0, kPrefixLength); }

// The view points into the message, which must outlive it unchanged.
std::string_view CodeOf(const Bytes& message) {
  return std::string_view(message).substr(kCodeOffset, kCodeWidth);
}

long CountOf(const Bytes& message) {
  return DigitsValue(std::string_view(message).substr(kCountOffset, kCountWidth));
}

int BlockCountOf(const Bytes& message) {
  return static_cast<int>(DigitsValue(std::string_view(message).substr(kBlockCountOffset, 2)));
}

}  // namespace zepra::tools::host
