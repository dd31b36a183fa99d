// Sending a settlement file to the host: "FT01", data blocks "FT02" each answered by
// "FT12", then "FT03" answered by "FT13".
#pragma once

#include "edi/transfer_progress.h"
#include "hostlink/host_exchange.h"

namespace zepra::edi {

// Sends the file at filePath to the host. headerPrefix: at least 10 bytes; transferSpec:
// at least 11 bytes (byte 0 the kind letter, bytes 3 to 10 for the request). True when
// the host has answered the end with "FT13", false on every failure; either way a result
// text is written to resultText (at least 33 bytes, and 17 more than the path; no
// terminator). The file must be a regular file of 152-byte lines (150 data bytes, CR LF):
// it is checked whole before anything is sent, and refused with "File Format Error(line
// N)" otherwise. `progress`, when given, is called after every data block sent.
[[nodiscard]] bool SendSettlementFile(hostlink::HostLink link, const char* hostAddress,
                                      int hostPort, const char* headerPrefix,
                                      const char* filePath, const char* transferSpec,
                                      char* resultText,
                                      const ProgressReporter* progress = nullptr);

}  // namespace zepra::edi
