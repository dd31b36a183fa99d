// Receiving a settlement file from the host: "FR01", then data blocks "FR12" each
// acknowledged by "FR02", until "FR13" is acknowledged by "FR03".
#pragma once

#include "edi/transfer_progress.h"
#include "hostlink/host_exchange.h"

namespace zepra::edi {

// Fetches a file from the host and appends its records to filePath (created when
// missing; what was in it stays). headerPrefix: at least 10 bytes; transferSpec: at least 11
// bytes. True when the host has ended the file and "FR03" has gone out, false on every
// failure; either way a result text is written to resultText (at least 33 bytes, and 17 more
// than the path; a terminator only after the success text). Every block is in the file before
// it is acknowledged, and the file is flushed to the disk once, before the end is
// acknowledged. A block that would take the total past 999,999 records ends the transfer.
// `progress`, when given, is called after every block.
[[nodiscard]] bool ReceiveSettlementFile(hostlink::HostLink link, const char* hostAddress,
                                         int hostPort, const char* headerPrefix,
                                         const char* filePath, const char* transferSpec,
                                         char* resultText,
                                         const ProgressReporter* progress = nullptr);

}  // namespace zepra::edi
