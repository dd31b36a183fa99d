// The settlement-file messages as the host simulator builds and reads them.
#pragma once

#include <string>
#include <string_view>

#include "tools/common/bytes.h"

namespace zepra::tools::host {

inline constexpr std::size_t kEdiMessageLength = 1024;
inline constexpr std::size_t kPrefixLength = 10;
inline constexpr std::size_t kCountOffset = 10;
inline constexpr std::size_t kCountWidth = 6;
inline constexpr std::size_t kRecordLengthOffset = 16;
inline constexpr const char* kRecordLengthText = "0151";
inline constexpr std::size_t kCodeOffset = 20;
inline constexpr std::size_t kCodeWidth = 4;
inline constexpr std::size_t kFileNameOffset = 26;  // "FT01" / "FR01": 8 characters
inline constexpr std::size_t kFileNameWidth = 8;
inline constexpr std::size_t kBlockCountOffset = 24;  // "FT02" / "FR12": two digits
inline constexpr std::size_t kRecordAreaOffset = 26;
inline constexpr std::size_t kRecordsPerBlock = 6;
inline constexpr std::size_t kBlockRecordLength = 151;  // 150 bytes and LF
inline constexpr std::size_t kRecordDataLength = 150;
inline constexpr std::size_t kFileLineLength = 152;  // 150 bytes and CR LF
inline constexpr std::size_t kFt09ResultOffset = 24;
inline constexpr std::size_t kFr09ResultOffset = 26;

// A host message: all spaces, then the prefix (the library's, echoed), the six-digit count,
// "0151" and the code.
Bytes MakeHostMessage(std::string_view prefix, long count, std::string_view code);

// A host message that ends the conversation with a result code at `resultOffset`.
Bytes MakeResultMessage(std::string_view prefix, std::string_view code, std::string_view result,
                        std::size_t resultOffset);

// The prefix (bytes 0 to 9) of a library message, echoed in the host's messages.
std::string PrefixOf(const Bytes& message);

std::string_view CodeOf(const Bytes& message);
// The six-digit count at bytes 10 to 15, or -1 when it is not six digits.
long CountOf(const Bytes& message);
// The two-digit block count at bytes 24 and 25, or -1 when it is not two digits.
int BlockCountOf(const Bytes& message);

}  // namespace zepra::tools::host
