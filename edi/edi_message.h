// EdiMessage: the 1024-byte messages of a file transfer, built for the host and read from it.
//
// A message has no length prefix, terminator or check code: it is simply the next 1024
// bytes on the connection. What we send starts as 1024 spaces with the fields written
// over them; of the host's messages only the fields below are read.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "edi/edi_record.h"

namespace zepra::edi {

inline constexpr int kMessageSize = 1024;
using EdiMessage = std::array<unsigned char, kMessageSize>;

// The common head of every message we send.
inline constexpr int kHeaderPrefixOffset = 0;
inline constexpr int kHeaderPrefixWidth = 10;
inline constexpr int kCountOffset = 10;
inline constexpr int kCountWidth = 6;
inline constexpr int kRecordLengthOffset = 16;
inline constexpr std::string_view kRecordLengthText = "0151";  // one EdiRecord
inline constexpr int kCodeOffset = 20;
inline constexpr int kCodeWidth = 4;

// "FT01" and "FR01": the kind letter, a constant "1", eight characters of the transfer spec.
inline constexpr int kKindLetterOffset = 24;
inline constexpr int kRequestFlagOffset = 25;
inline constexpr unsigned char kRequestFlag = '1';
inline constexpr int kSpecFieldOffset = 26;
inline constexpr int kSpecFieldWidth = 8;
inline constexpr int kSpecSourceOffset = 3;  // bytes 3 to 10 of the caller's transferSpec

// "FT02" and "FR12": the record count and up to six records.
inline constexpr int kBlockCountOffset = 24;
inline constexpr int kBlockCountWidth = 2;
inline constexpr int kRecordAreaOffset = 26;
inline constexpr int kRecordsPerBlock = 6;
inline constexpr int kRecordAreaSize = kRecordsPerBlock * kBlockRecordLength;  // 906

// The host's result code: at byte 24 of an "FT09", at byte 26 of an "FR09".
inline constexpr int kSendErrorResultOffset = 24;
inline constexpr int kReceiveErrorResultOffset = 26;
inline constexpr int kResultCodeWidth = 4;

// A six-digit count field cannot carry more.
inline constexpr std::int64_t kLargestCount = 999999;

inline constexpr std::string_view kCodeSendRequest = "FT01";
inline constexpr std::string_view kCodeSendBlock = "FT02";
inline constexpr std::string_view kCodeSendEnd = "FT03";
inline constexpr std::string_view kCodeGoAhead = "FT12";
inline constexpr std::string_view kCodeSendDone = "FT13";
inline constexpr std::string_view kCodeSendRefused = "FT09";
inline constexpr std::string_view kCodeReceiveRequest = "FR01";
inline constexpr std::string_view kCodeBlockReceived = "FR02";
inline constexpr std::string_view kCodeEndReceived = "FR03";
inline constexpr std::string_view kCodeHostBlock = "FR12";
inline constexpr std::string_view kCodeHostEnd = "FR13";
inline constexpr std::string_view kCodeReceiveRefused = "FR09";

// "FT01" (with the file's record total) or "FR01" (with 0): byte 0 of transferSpec at
// byte 24 when it is "E" or "D", a space otherwise; "1"; transferSpec bytes 3 to 10.
// headerPrefix: at least 10 bytes; transferSpec: at least 11 bytes.
EdiMessage BuildTransferRequest(std::string_view code, const char* headerPrefix,
                                std::int64_t count, const char* transferSpec);

// "FT02" with its records (the first six at most) and the number of records sent before
// them.
EdiMessage BuildDataBlock(const char* headerPrefix, std::int64_t precedingRecords,
                          std::span<const EdiRecord> records);

// "FT03", "FR02" or "FR03": the common head with its count, spaces after it.
EdiMessage BuildCountMessage(std::string_view code, const char* headerPrefix,
                             std::int64_t count);

// True when bytes 20 to 23 of a host message are `code`.
bool HasCode(const unsigned char* message, std::string_view code);

// The record count of an "FR12": its two bytes read as the standard text-to-integer
// conversion reads them (leading spaces, an optional sign, digits); 0 without digits.
// Only the field's own two bytes are read, never the records after it.
int BlockCountOf(const unsigned char* message);

}  // namespace zepra::edi
