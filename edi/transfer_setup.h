// The opening that both file transfers share: socket library, connection, settlement file.
#pragma once

#include <optional>

#include "edi/edi_texts.h"
#include "edi/host_messages.h"
#include "edi/result_text.h"
#include "hostlink/host_session.h"

namespace zepra::edi {

// Starts the socket library, connects to the host and opens the file. On a failure it
// writes that step's text and returns false. `session` is engaged once the library has
// started, so the session is ended on every later path; declare the file before it so
// that the file is closed last.
template <typename SettlementFile>
bool OpenTransfer(const char* hostAddress, int hostPort, const char* filePath,
                  SettlementFile& file, std::optional<HostSessionScope>& session,
                  char* resultText) {
  if (hostlink::StartSocketLibrary() != 1) {
    WriteResultText(resultText, kSocketStartError);
    return false;
  }
  session.emplace();
  hostlink::SessionCarries = hostlink::SessionMessages::kSettlement;
  if (hostlink::OpenHostSession(hostAddress, hostPort) != 1) {
    WriteResultText(resultText, kOpenSocketError);
    return false;
  }
  if (!file.Open(filePath)) {
    WriteFileOpenError(resultText, filePath);
    return false;
  }
  return true;
}

}  // namespace zepra::edi
