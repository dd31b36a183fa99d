// Reading transcripts back and replaying their host messages.
#include "tools/zepra_host/replay.h"

#include <algorithm>
#include <charconv>

#include "tools/common/framed_wire.h"
#include "tools/common/hex_dump.h"
#include "tools/common/input_file.h"
#include "tools/common/json.h"
#include "tools/common/transcript.h"

namespace zepra::tools::host {
namespace {

// Parses a transcript into sessions and plays one of them back on a live connection. LoadRecording
// tells JSON lines from the text form by their first character, and both parsers feed Record and
// RecordNote, which use OpenSession to decide whether an entry continues a session or a new one
// begins. Notes are matched by their opening words and set the flags for how a connection ended.
// ServeRecorded then walks the messages in order, sending the host's and reading as many bytes
// from the library as were recorded.
std::optional<Protocol> ProtocolOfSession(const std::string& session) {
  const std::string kind = session.substr(0, session.find('#'));
  for (const Protocol protocol :
       {Protocol::kApproval, Protocol::kFramed, Protocol::kSettlement}) {
    if (kind == ProtocolName(protocol)) return protocol;
  }
  return std::nullopt;
}

// The session of that name still open, or nullptr. A name comes again in a transcript that
// several runs appended to (zepra's own are all "approval#1").
RecordedSession* OpenSession(std::vector<RecordedSession>& sessions, const std::string& name) {
  // Searches from the newest, since only the last session of a name can still be open. If that one
  // has ended the answer is nullptr, and the next message under the name starts a separate
  // session. The pointer holds only until the vector grows.
  for (auto known = sessions.rbegin(); known != sessions.rend(); ++known) {
    if (known->name == name) return known->ended ? nullptr : &*known;
  }
  return nullptr;
}

// Adds a message to its session, opening the session at its first message.
void Record(std::vector<RecordedSession>& sessions, const std::string& session,
            RecordedMessage message) {
  const auto protocol = ProtocolOfSession(session);
  // Messages of sessions that belong to none of the three protocols are left out without an error.
  if (!protocol) return;
  if (RecordedSession* open = OpenSession(sessions, session)) {
    open->messages.push_back(std::move(message));
    return;
  }
  sessions.push_back(RecordedSession{*protocol, session, {std::move(message)}});
}

bool StartsWith(const std::string& text, std::string_view start) {
  return text.compare(0, start.size(), start) == 0;
}

// The notes that say who ended a connection (the simulator's, a tap's, zepra's).
void RecordNote(std::vector<RecordedSession>& sessions, const std::string& session,
                const std::string& note) {
  // Sessions open at their first message, so a note that comes before it, such as the one
  // announcing the connection, finds nothing and is dropped.
  RecordedSession* open = OpenSession(sessions, session);
  if (open == nullptr) return;
  // These openings must stay in step with the notes written by the simulator's sessions: a
  // reworded note there would no longer be recognised here.
  if (StartsWith(note, "the host closed the connection") ||
      StartsWith(note, "dropping the connection")) {
    open->hostClosed = true;
  }
  // Several of these may follow one another for one connection. The first ends the session, and
  // later ones find none open and change nothing.
  if (StartsWith(note, "connection ended") ||
      StartsWith(note, "the library closed the connection") ||
      StartsWith(note, "closing a connection left open") || StartsWith(note, "relay stopped")) {
    open->ended = true;
  }
}

std::optional<Direction> DirectionNamed(std::string_view text) {
  for (const Direction direction : {Direction::kFromLibrary, Direction::kToLibrary}) {
    if (text == DirectionText(direction)) return direction;
  }
  return std::nullopt;
}

// A message as its entry gives it, checked to be whole: the check bytes fit it (one, the
// LRC, or two, the CRC-16), shown ones stand at its end, and the length it names is its own.
// `length`: the message's bytes as the entry names them, or nullopt when it does not.
bool WholeMessage(RecordedMessage& message, std::optional<std::size_t> length,
                  const std::optional<Bytes>& shownCheck) {
  if (message.bytes.size() > kLongestRecordedMessage || message.checkBytes > 2) return false;
  if (shownCheck) {
    if (shownCheck->size() != message.checkBytes || shownCheck->size() > message.bytes.size() ||
        message.bytes.compare(message.bytes.size() - shownCheck->size(), shownCheck->size(),
                              *shownCheck) != 0) {
      return false;
    }
    message.withheldCheck = 0;
  } else {
    message.withheldCheck = message.checkBytes;
  }
  return !length || *length == message.length();
}

std::optional<std::size_t> SizeNamed(std::string_view text) {
  std::size_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// {"session":..,"direction":..,"hex":..,"check":..,"check_bytes":..,"masked":..}; notes
// have no "hex". False when the line is no whole entry.
bool ReadJsonLine(const std::string& line, std::vector<RecordedSession>& sessions) {
  const auto members = ParseFlatJsonObject(line);
  if (!members) return false;
  auto member = [&](const char* name) -> const std::string* {
    const auto found = members->find(name);
    return found == members->end() ? nullptr : &found->second;
  };
  const std::string* hex = member("hex");
  const std::string* session = member("session");
  if (hex == nullptr) {
    if (session != nullptr && member("note") != nullptr) {
      RecordNote(sessions, *session, *member("note"));
    }
    return true;
  }
  const std::string* directionText = member("direction");
  const auto direction = DirectionNamed(directionText != nullptr ? *directionText : "");
  if (!direction || session == nullptr || hex->size() > 2 * kLongestRecordedMessage) {
    return false;
  }
  auto bytes = HexToBytes(*hex);
  if (!bytes) return false;
  RecordedMessage message;
  message.direction = *direction;
  message.bytes = std::move(*bytes);
  std::optional<Bytes> shownCheck;
  if (const std::string* check = member("check")) {
    shownCheck = HexToBytes(*check);
    if (!shownCheck) return false;
    message.checkBytes = shownCheck->size();
  }
  if (const std::string* checkBytes = member("check_bytes")) {
    const auto count = SizeNamed(*checkBytes);
    if (!count || (shownCheck && *count != shownCheck->size())) return false;
    message.checkBytes = *count;
  }
  message.masked = member("masked") != nullptr && *member("masked") == "true";
  message.checkMatched =
      member("check_matches") != nullptr && *member("check_matches") == "true";
  const std::string* length = member("length");
  std::optional<std::size_t> named;
  if (length != nullptr) {
    named = SizeNamed(*length);
    if (!named) return false;
  }
  if (!WholeMessage(message, named, shownCheck)) return false;
  Record(sessions, *session, std::move(message));
  return true;
}

// The text form: "[date time] session  direction  n bytes[, card data masked]", the dump,
// "  text: ...[  check HHHH (matches)]" or "...[  check matches (not shown)]". The lines
// consumed, 0 when `at` is no message entry; nullopt when it is one that is not whole.
std::optional<std::size_t> ReadTextEntry(const std::vector<std::string>& lines, std::size_t at,
                                         std::vector<RecordedSession>& sessions) {
  const std::string& heading = lines[at];
  const auto close = heading.find("] ");
  if (heading.empty() || heading[0] != '[' || close == std::string::npos) return 0;
  const std::string rest = heading.substr(close + 2);
  const auto first = rest.find("  ");
  if (first == std::string::npos) return 0;
  const auto second = rest.find("  ", first + 2);
  if (second == std::string::npos) {
    RecordNote(sessions, rest.substr(0, first), rest.substr(first + 2));
    return 0;
  }
  const auto direction =
      DirectionNamed(std::string_view(rest).substr(first + 2, second - first - 2));
  if (!direction) return 0;
  const std::string_view counted = std::string_view(rest).substr(second + 2);
  const auto length = SizeNamed(counted);
  if (!length) return std::nullopt;
  RecordedMessage message;
  message.direction = *direction;
  message.masked = rest.find(", card data masked", second) != std::string::npos;
  std::vector<std::string> dump;
  std::size_t next = at + 1;
  while (next < lines.size() && lines[next].rfind("  ", 0) == 0 &&
         lines[next].rfind("  text: ", 0) != 0) {
    dump.push_back(lines[next].substr(2));
    ++next;
  }
  auto bytes = ParseHexDump(dump, kLongestRecordedMessage);
  if (!bytes) return std::nullopt;  // cut off, or damaged
  message.bytes = std::move(*bytes);
  std::optional<Bytes> shownCheck;
  if (next < lines.size() && lines[next].rfind("  text: ", 0) == 0) {
    const std::string& text = lines[next];
    const auto check = text.rfind("  check ");
    if (check != std::string::npos) {
      const std::string verdict = text.substr(check + 8);
      if (verdict == "matches (not shown)" || verdict == "does not match (not shown)") {
        message.checkMatched = verdict == "matches (not shown)";
        message.checkBytes =
            *length > message.bytes.size() ? *length - message.bytes.size() : 0;
      } else {
        const auto open = verdict.find(" (");
        shownCheck = HexToBytes(verdict.substr(0, open));
        if (open == std::string::npos || !shownCheck) return std::nullopt;
        message.checkMatched = verdict.compare(open, std::string::npos, " (matches)") == 0;
        message.checkBytes = shownCheck->size();
      }
    }
    ++next;
  }
  if (!WholeMessage(message, length, shownCheck)) return std::nullopt;
  Record(sessions, rest.substr(0, first), std::move(message));
  return next - at;
}

}  // namespace

std::optional<std::vector<RecordedSession>> LoadRecording(const std::string& path,
                                                          std::string& error) {
  std::string text;
  if (!ReadInputFile(path, kLongestTranscriptFile, "the transcript", text, error)) {
    return std::nullopt;
  }
  return ParseRecording(text, path, error);
}

std::optional<std::vector<RecordedSession>> ParseRecording(std::string_view text,
                                                           const std::string& name,
                                                           std::string& error) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line(text.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  std::vector<RecordedSession> sessions;
  for (std::size_t at = 0; at < lines.size();) {
    const std::string where = name + ":" + std::to_string(at + 1) + ": ";
    if (!lines[at].empty() && lines[at][0] == '{') {
      if (!ReadJsonLine(lines[at], sessions)) {
        error = where + "not a whole transcript entry";
        return std::nullopt;
      }
      ++at;
      continue;
    }
    const auto used = ReadTextEntry(lines, at, sessions);
    if (!used) {
      error = where + "a message whose dump or check is cut off or damaged";
      return std::nullopt;
    }
    at += *used == 0 ? 1 : *used;  // notes and other lines are skipped
  }
  if (sessions.empty()) {
    error = name + " holds no message of an approval, framed or settlement connection";
    return std::nullopt;
  }
  return sessions;
}

namespace {

// A frame's text with a check that does not match it, whose first byte lets the library's
// receive run to its end, as the recorded one did.
Bytes WithWrongFrameCheck(std::string_view text) {
  std::uint16_t wrong = FrameCheck(text);
  do {
    wrong = static_cast<std::uint16_t>(wrong + 0x0101);
  } while (EndsFrameReceive(static_cast<char>(wrong >> 8)));
  return Bytes(text) + CheckBytes(wrong);
}

// The host message to send for a recorded one: as recorded, except that a masked frame gets
// a check made for its masked body, matching or not as the recorded one did (a transcript
// holds no check of a masked message, and the one of the clear message would not fit).
Bytes MessageToSend(const RecordedSession& recorded, const RecordedMessage& message) {
  const bool maskedFrame = recorded.protocol == Protocol::kFramed && message.masked &&
                           message.checkBytes == kFrameCheckBytes;
  if (!maskedFrame) return message.bytes;
  const std::size_t shown = message.checkBytes - message.withheldCheck;
  const std::string_view body =
      std::string_view(message.bytes).substr(0, message.bytes.size() - shown);
  return message.checkMatched ? WithFrameCheck(body) : WithWrongFrameCheck(body);
}

}  // namespace

void ServeRecorded(PeerSession& session, const RecordedSession& recorded) {
  session.Note("replaying " + recorded.name + " (" + std::to_string(recorded.messages.size()) +
               " messages)");
  const MessageKind kind = MessageKindOf(StreamOf(recorded.protocol));
  std::size_t number = 0;
  for (const RecordedMessage& message : recorded.messages) {
    ++number;
    if (message.direction == Direction::kToLibrary) {
      const Bytes bytes = MessageToSend(recorded, message);
      if (bytes != message.bytes) {
        session.Note("message " + std::to_string(number) +
                     (message.checkMatched
                          ? " was masked: sent with the check of its masked body"
                          : " was masked: sent with a wrong check, as it came"));
      }
      if (!session.Send(bytes, message.checkBytes)) return session.AwaitClose();
      continue;
    }
    const auto received = session.ReadExactly(message.length(), message.checkBytes);
    if (!received) return;
    // The recording holds the masked body, and the check bytes only when they were shown.
    const std::size_t body = received->size() - message.checkBytes;
    const std::size_t shownCheck = message.checkBytes - message.withheldCheck;
    if (MaskMessage(received->substr(0, body), kind) + received->substr(body, shownCheck) !=
        message.bytes) {
      session.Note("message " + std::to_string(number) + " differs from the recording");
    }
  }
  if (recorded.hostClosed) {
    session.Note("closing the connection, as the host did");
    session.Close();
    return;
  }
  session.AwaitClose();
}

}  // namespace zepra::tools::host
