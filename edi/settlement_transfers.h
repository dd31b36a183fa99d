// The two settlement file transfers with the host, in 1024-byte messages: sending a file
// ("FT01", data blocks "FT02" each answered by "FT12", then "FT03" answered by "FT13") and
// receiving one ("FR01", data blocks "FR12" each acknowledged by "FR02", until "FR13" is
// acknowledged by "FR03").
//
// Both are true when the conversation ended well and false on every failure, and either
// way write a result text to resultText (at least 33 bytes, and 17 more than the path).
// `outcome`, when given, gets the outcome class of the result: only after "FT03" has gone
// out may the host have taken a file sent, so only the wait for "FT13" ends as unknown;
// every other failure, of either transfer, is not sent.
//
// Carried out in file_send.cpp (sending) and file_receive.cpp (receiving), on the frame of
// settlement_session.h.
#pragma once

#include "edi/settlement_link.h"
#include "hostlink/exchange_outcome.h"

namespace zepra::edi {

// What a transfer is asked to do, as the caller gave it.
struct TransferRequest {
  const char* hostAddress;   // dotted IPv4
  int hostPort;              // its low 16 bits
  const char* headerPrefix;  // at least 10 bytes, the head of every message
  const char* filePath;
  const char* transferSpec;  // at least 11 bytes: the kind letter, bytes 3 to 10 for "FT01"
};

// Sends the file at filePath; true when the host has answered the end with "FT13". The
// result text has no terminator. The file must be a regular file of 152-byte lines (150
// data bytes, CR LF): it is checked whole before anything is sent, and refused with "File
// Format Error(line N)" otherwise.
[[nodiscard]] bool SendSettlementFile(const SettlementLink& link,
                                      const TransferRequest& request, char* resultText,
                                      hostlink::ExchangeOutcome* outcome = nullptr);

// Fetches a file and appends its records to filePath (created when missing; what was in it
// stays); true when the host has ended the file and "FR03" has gone out. A terminator
// follows only the success text. Every block is in the file before it is acknowledged, and
// the file is flushed to the disk once, before the end is acknowledged. A block that would
// take the total past 999,999 records ends the transfer.
[[nodiscard]] bool ReceiveSettlementFile(const SettlementLink& link,
                                         const TransferRequest& request, char* resultText,
                                         hostlink::ExchangeOutcome* outcome = nullptr);

}  // namespace zepra::edi
