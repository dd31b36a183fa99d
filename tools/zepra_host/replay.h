// Serving a recorded conversation back: the host's messages of a transcript (written by
// zepra-host, as a simulator or a tap, in text or JSON lines) sent again in their order,
// the library's compared with what it sent then.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/bytes.h"
#include "tools/common/message_split.h"
#include "tools/zepra_host/host_options.h"
#include "tools/zepra_host/peer_session.h"

namespace zepra::tools::host {

struct RecordedMessage {
  Direction direction = Direction::kToLibrary;
  Bytes bytes;  // as the transcript holds them: card data masked, the check bytes with them
                // only when they were shown
  std::size_t checkBytes = 0;     // trailing check code of the message
  std::size_t withheldCheck = 0;  // of them, not in `bytes` (beside a masked message)
  bool masked = false;            // masking changed the message
  bool checkMatched = false;      // the check code matched the clear message
  std::size_t length() const { return bytes.size() + withheldCheck; }
};

struct RecordedSession {
  Protocol protocol = Protocol::kApproval;
  std::string name;  // "approval#1"
  std::vector<RecordedMessage> messages;
  bool hostClosed = false;  // the host closed the connection after the last message
  bool ended = false;       // the recording says the connection ended
};

// The longest message a replay takes from a transcript (the tools log none longer than
// 1,025 bytes; older transcripts of long pieces are refused past this).
inline constexpr std::size_t kLongestRecordedMessage = 64 * 1024;

// The sessions of a transcript, in the order they began: a regular file of at most
// kLongestTranscriptFile bytes. Nullopt with `error` set when the file cannot be read,
// holds an entry that is not whole (a damaged line, a dump cut off, a check that does not
// fit its message), or no message of a known session.
std::optional<std::vector<RecordedSession>> LoadRecording(const std::string& path,
                                                          std::string& error);
// The same from the transcript's text; `name` names it in errors. Never throws.
std::optional<std::vector<RecordedSession>> ParseRecording(std::string_view text,
                                                           const std::string& name,
                                                           std::string& error);

// Plays `recorded` on one connection: sends each host message, reads each library message
// (as many bytes as were recorded) and notes where it differs from the recording. A framed
// reply whose body was masked and whose check matched gets the check of its masked body,
// so the library takes it as it took the original (and refuses what it refused). When the
// host closed the recorded connection, the replay closes it after the last message too.
void ServeRecorded(PeerSession& session, const RecordedSession& recorded);

}  // namespace zepra::tools::host
