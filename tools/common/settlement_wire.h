// The settlement-file messages on the wire, as every tool and test peer builds and reads
// them: 1024 bytes of text, a head of the caller's prefix, a six-digit count, "0151" and the
// message code, then the fields of each code; records of 150 bytes and LF in a data block,
// 150 bytes and CR LF in a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/common/bytes.h"

namespace zepra::tools {

inline constexpr std::size_t kSettlementMessageLength = 1024;
inline constexpr std::size_t kPrefixLength = 10;
inline constexpr std::size_t kCountOffset = 10;  // six digits
inline constexpr std::size_t kCountWidth = 6;
inline constexpr std::size_t kRecordLengthOffset = 16;
inline constexpr std::string_view kRecordLengthText = "0151";
inline constexpr std::size_t kCodeOffset = 20;
inline constexpr std::size_t kCodeWidth = 4;
// "FT01" and "FR01": the transfer kind, "1", and the eight characters naming the file.
inline constexpr std::size_t kTransferKindOffset = 24;
inline constexpr std::size_t kFileNameOffset = 26;
inline constexpr std::size_t kFileNameWidth = 8;
// "FT02" and "FR12": a two-digit record count, then the record area.
inline constexpr std::size_t kBlockCountOffset = 24;
inline constexpr std::size_t kBlockCountWidth = 2;
inline constexpr std::size_t kRecordAreaOffset = 26;
inline constexpr std::size_t kRecordsPerBlock = 6;
inline constexpr std::size_t kRecordDataLength = 150;
inline constexpr std::size_t kBlockRecordLength = kRecordDataLength + 1;  // and LF
inline constexpr std::size_t kFileLineLength = kRecordDataLength + 2;     // and CR LF
inline constexpr std::size_t kRecordAreaLength = kRecordsPerBlock * kBlockRecordLength;
// The host's result code: at 24 in "FT09", at 26 in "FR09".
inline constexpr std::size_t kFt09ResultOffset = 24;
inline constexpr std::size_t kFr09ResultOffset = 26;
inline constexpr std::size_t kResultCodeWidth = 4;

// 1024 spaces with `code` at bytes 20 to 23: all of a host message that the library reads.
Bytes SettlementMessage(std::string_view code);
// A message with its whole head: `prefix` (at most 10 bytes), `count` as six digits,
// "0151" and `code`.
Bytes SettlementMessage(std::string_view prefix, long count, std::string_view code);

// A message of the host that ends a conversation: the head (count 0) with `code` ("FT09"
// or "FR09") and the result code where that message carries it.
Bytes ResultMessage(std::string_view prefix, std::string_view code, std::string_view result);
// Writes `result` where the host's result code stands in a message with the code "FT09"
// or "FR09".
void PutResultCode(Bytes& message, std::string_view result);
// Writes `count` as the two digits of a data block's record count.
void PutBlockCount(Bytes& message, long count);
// Writes `records` (at most the 906 bytes of the record area) from byte 26 on.
void PutRecords(Bytes& message, std::string_view records);

// The prefix at bytes 0 to 9, which the host echoes in its messages.
std::string_view PrefixOf(std::string_view message);
// The code at bytes 20 to 23.
std::string_view CodeOf(std::string_view message);
// The six-digit count at bytes 10 to 15, or -1 when it is not six digits.
long CountOf(std::string_view message);
// The two-digit block count at bytes 24 and 25, or -1 when it is not two digits.
int BlockCountOf(std::string_view message);
// A count field read as the library reads a block's count (leading spaces skipped, digits
// up to the first other character, none at all counting as 0).
int LeadingNumber(std::string_view field);

// The data blocks the library sends a file of `records` records in: one, even for no
// record, up to six; else one for each six and one more (empty when they come out even).
int DataBlocksFor(int records);

}  // namespace zepra::tools
