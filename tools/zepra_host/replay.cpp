// Reading transcripts back and replaying their host messages.
#include "tools/zepra_host/replay.h"

#include <fstream>

#include "tools/common/framed_wire.h"
#include "tools/common/hex_dump.h"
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

// {"session":..,"direction":..,"hex":..,"check":..,"masked":..}; notes have no "hex".
bool ReadJsonLine(const std::string& line, std::vector<RecordedSession>& sessions) {
  const auto members = ParseFlatJsonObject(line);
  if (!members) return false;
  const auto hex = members->find("hex");
  if (hex == members->end()) {
    // An entry without bytes counts as readable even when it is no note, so it does not make the
    // load fail.
    if (members->count("session") && members->count("note")) {
      RecordNote(sessions, members->at("session"), members->at("note"));
    }
    return true;
  }
  const auto direction =
      DirectionNamed(members->count("direction") ? members->at("direction") : "");
  auto bytes = HexToBytes(hex->second);
  if (!direction || !bytes || !members->count("session")) return false;
  const auto check = members->find("check");
  // Two hex digits make one byte: a check of "A1B2" gives 2.
  const std::size_t checkBytes = check == members->end() ? 0 : check->second.size() / 2;
  const bool masked = members->count("masked") && members->at("masked") == "true";
  const bool matched =
      members->count("check_matches") && members->at("check_matches") == "true";
  Record(sessions, members->at("session"),
         RecordedMessage{*direction, std::move(*bytes), checkBytes, masked, matched});
  return true;
}

// The text form: "[date time] session  direction  n bytes[, card data masked]", the dump,
// "  text: ...[  check HHHH]". Returns the lines consumed (0 when `at` is no message).
std::size_t ReadTextEntry(const std::vector<std::string>& lines, std::size_t at,
                          std::vector<RecordedSession>& sessions) {
  const std::string& heading = lines[at];
  const auto close = heading.find("] ");
  if (heading.empty() || heading[0] != '[' || close == std::string::npos) return 0;
  // For "approval#1  connection ended" the first double space is at 10 and there is no second, so
  // the name is the first 10 characters and the note starts at 12. A message heading has a second
  // double space after its direction.
  const std::string rest = heading.substr(close + 2);
  const auto first = rest.find("  ");
  if (first == std::string::npos) return 0;
  const auto second = rest.find("  ", first + 2);
  if (second == std::string::npos) {
    RecordNote(sessions, rest.substr(0, first), rest.substr(first + 2));
    // Zero although the note was used: the caller then moves on by one line, which is all a note
    // takes.
    return 0;
  }
  const auto direction =
      DirectionNamed(std::string_view(rest).substr(first + 2, second - first - 2));
  if (!direction) return 0;
  const bool masked = rest.find(", card data masked", second) != std::string::npos;
  std::vector<std::string> dump;
  std::size_t next = at + 1;
  // The dump and the text line are both indented by two spaces, so the text line has to be
  // excluded by its label.
  while (next < lines.size() && lines[next].rfind("  ", 0) == 0 &&
         lines[next].rfind("  text: ", 0) != 0) {
    dump.push_back(lines[next].substr(2));
    ++next;
  }
  auto bytes = ParseHexDump(dump);
  // Unlike a bad JSON line, a damaged text entry is passed over and the load goes on.
  if (!bytes) return 0;
  std::size_t checkBytes = 0;
  bool matched = false;
  if (next < lines.size() && lines[next].rfind("  text: ", 0) == 0) {
    const std::string& text = lines[next];
    // Searched from the end, because the message's own text may contain the same words. In "
    // text: ABC  check 1F2E (matches)" the label is at 11, the value at 19 and the verdict at 23,
    // which leaves 4 digits, or 2 bytes.
    const auto check = text.rfind("  check ");
    const auto verdict = text.find(" (", check == std::string::npos ? text.size() : check);
    if (check != std::string::npos && verdict != std::string::npos) {
      matched = text.compare(verdict, std::string::npos, " (matches)") == 0;
      const auto value = HexToBytes(text.substr(check + 8, verdict - check - 8));
      // The value counts as a check code only if the message really ends with those bytes. The
      // size is compared first, so the subtraction cannot wrap.
      if (value && value->size() <= bytes->size() &&
          bytes->compare(bytes->size() - value->size(), value->size(), *value) == 0) {
        checkBytes = value->size();
      }
    }
    ++next;
  }
  Record(sessions, rest.substr(0, first),
         RecordedMessage{*direction, std::move(*bytes), checkBytes, masked, matched});
  // The heading, the dump lines and the text line if there was one: two dump lines and a text line
  // make 4.
  return next - at;
}

}  // namespace

std::optional<std::vector<RecordedSession>> LoadRecording(const std::string& path,
                                                          std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read the transcript " + path;
    return std::nullopt;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    // The file is opened in binary, so a CRLF line still carries its carriage return, which would
    // upset the comparisons at line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::vector<RecordedSession> sessions;
  for (std::size_t at = 0; at < lines.size();) {
    if (!lines[at].empty() && lines[at][0] == '{') {
      if (!ReadJsonLine(lines[at], sessions)) {
        // The index starts at 0, while the message counts lines from 1.
        error = path + ":" + std::to_string(at + 1) + ": not a transcript entry";
        return std::nullopt;
      }
      ++at;
      continue;
    }
    const std::size_t used = ReadTextEntry(lines, at, sessions);
    at += used == 0 ? 1 : used;  // notes and other lines are skipped
  }
  if (sessions.empty()) {
    error = path + " holds no message of an approval, framed or settlement connection";
    return std::nullopt;
  }
  return sessions;
}

void ServeRecorded(PeerSession& session, const RecordedSession& recorded) {
  session.Note("replaying " + recorded.name + " (" + std::to_string(recorded.messages.size()) +
               " messages)");
  const MessageKind kind = MessageKindOf(StreamOf(recorded.protocol));
  std::size_t number = 0;
  for (const RecordedMessage& message : recorded.messages) {
    ++number;
    if (message.direction == Direction::kToLibrary) {
      Bytes bytes = message.bytes;
      // Masking changed the body, so the recorded check no longer fits it. It is renewed only if
      // it matched in the first place: a reply that went out with a wrong check keeps it.
      if (recorded.protocol == Protocol::kFramed && message.masked && message.checkMatched &&
          message.checkBytes == kFrameCheckBytes && bytes.size() > kFrameCheckBytes + 1) {
        // A 20-byte message with 2 check bytes has a body of 18, and the new check is computed
        // over those 18.
        const std::size_t body = bytes.size() - kFrameCheckBytes;
        bytes = WithFrameCheck(std::string_view(bytes).substr(0, body));
        session.Note("message " + std::to_string(number) +
                     " was masked: sent with the check of its masked body");
      }
      // After a planned drop the connection is closed and AwaitClose returns at once; after a
      // failed write it still logs what the library had sent.
      if (!session.Send(bytes, message.checkBytes)) return session.AwaitClose();
      continue;
    }
    const auto received = session.ReadExactly(message.bytes.size(), message.checkBytes);
    // ReadExactly has already noted the reason and closed the connection.
    if (!received) return;
    // The recording holds the masked body and the clear check bytes.
    const std::size_t body = received->size() - message.checkBytes;
    // The new message is masked in the same way before the comparison, so a difference that
    // masking hides is not reported. A difference is noted only, and the replay goes on.
    if (MaskMessage(received->substr(0, body), kind) + received->substr(body) !=
        message.bytes) {
      session.Note("message " + std::to_string(number) + " differs from the recording");
    }
  }
  if (recorded.hostClosed) {
    session.Note("closing the connection, as the host did");
    session.Close();
    return;
  }
  // The recording does not show the host closing first, so the library is given the time to do it.
  session.AwaitClose();
}

}  // namespace zepra::tools::host
