// The two settlement file transfers with the host, in 1024-byte messages: sending a file
// ("FT01", data blocks "FT02" each answered by "FT12", then "FT03" answered by "FT13") and
// receiving one ("FR01", data blocks "FR12" each acknowledged by "FR02", until "FR13" is
// acknowledged by "FR03").
//
// Both return nothing when the conversation ended well and the failure otherwise, and tell
// `ended` the same once, while the session is still open (edi/transfer_failure.h); their
// outcome class is TransferOutcome of it.
//
// Carried out in file_send.cpp (sending) and file_receive.cpp (receiving), on the frame of
// settlement_session.h.
#pragma once

#include "edi/settlement_link.h"
#include "edi/transfer_failure.h"

namespace zepra::edi {

// What a transfer is asked to do, as the caller gave it.
struct TransferRequest {
  const char* hostAddress;   // dotted IPv4
  int hostPort;              // its low 16 bits
  const char* headerPrefix;  // at least 10 bytes, the head of every message
  const char* filePath;
  const char* transferSpec;  // at least 11 bytes: the kind letter, bytes 3 to 10 for "FT01"
};

// Sends the file at filePath; done when the host has answered the end with "FT13". The
// file must be a regular file of 152-byte lines (150 data bytes, CR LF): it is checked
// whole before anything is sent, and refused with kFileFormatError otherwise.
[[nodiscard]] TransferFailure SendSettlementFile(const SettlementLink& link,
                                                 const TransferRequest& request,
                                                 TransferEndListener& ended);

// Fetches a file and appends its records to filePath (created when missing; what was in it
// stays); done when the host has ended the file and "FR03" has gone out. Every block is in
// the file before it is acknowledged, and the file is flushed to the disk once, before the
// end is acknowledged. A block that would take the total past 999,999 records ends the
// transfer.
[[nodiscard]] TransferFailure ReceiveSettlementFile(const SettlementLink& link,
                                                    const TransferRequest& request,
                                                    TransferEndListener& ended);

}  // namespace zepra::edi
