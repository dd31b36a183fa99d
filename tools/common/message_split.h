// Reassembling the bytes that a tap relays into the messages of its protocol, for the
// transcript: the relay forwards every byte at once, the log shows whole messages, each
// masked as one however its bytes arrived, and none longer than the protocol's limit.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/common/bytes.h"

namespace zepra::tools {

enum class StreamProtocol { kApproval, kFramed, kSettlement, kSerial };

// The two directions of a relay: from the library (the POS) to its peer, and back.
enum class Direction { kFromLibrary, kToLibrary };

// How a transcript names a direction (and a replay reads it back).
constexpr std::string_view DirectionText(Direction direction) {
  return direction == Direction::kFromLibrary ? "library -> host" : "host -> library";
}

// The longest message a transcript holds: the host link's 1025-byte receive; on the serial
// link the terminal's 1024-byte message and its LRC. A message without an end is kept only
// this far.
constexpr std::size_t LongestMessage(StreamProtocol protocol) {
  return protocol == StreamProtocol::kSerial ? 1024 + 1 : 1025;
}

struct SplitMessage {
  Bytes bytes;
  std::size_t checkBytes = 0;  // trailing bytes that are a check code
  enum class Ending {
    kEnd,      // by the protocol's end rule
    kCut,      // at LongestMessage: what followed, up to the end, was not kept
    kUnended,  // the relay ended before the message's end
    kDropped,  // no bytes: the count of a cut message's rest, once its end came
  } ending = Ending::kEnd;
  std::size_t droppedBytes = 0;  // kDropped: bytes of the rest relayed and not kept
};

// One direction's bytes into messages, by the end rules of the protocol:
// - approval: the host's reply ends at its first ETX, EOT, CR or LF, as the library reads
//   it; the library's request at an ETX, or when the host begins to answer; a lone ACK, EOT
//   or NAK is a message;
// - framed: the host's frame ends where the library's receive ends it (EOT, ENQ, ACK, LF
//   or NAK, else two bytes after an ETX); the library's two bytes after an ETX, or when the
//   host answers; a lone ENQ, ACK, NAK or EOT is a message;
// - settlement: every 1024 bytes, however they arrive;
// - serial: a message ends one byte (its LRC) after its ETX; from the terminal, unless the
//   next byte starts a message (STX, ACK, NAK); a lone ACK or NAK is a message.
// A pause ends nothing. A message that reaches LongestMessage without its end is reported
// cut there; the bytes after it are counted, not kept, until the end rule ends it.
class MessageSplitter {
 public:
  MessageSplitter(StreamProtocol protocol, Direction direction);

  // Takes bytes as they came; returns the messages they complete.
  std::vector<SplitMessage> Add(std::string_view bytes);
  // The other side has begun to speak: a message of this side that only that ends (a
  // request without ETX) ends here. Settlement messages have their fixed length instead.
  std::optional<SplitMessage> OtherSideSpeaks();
  // A pause: a message that has ended and waits only for an optional last byte (the
  // terminal's LRC) is complete.
  std::optional<SplitMessage> Pause();
  // The relay ends: what is pending, as an unended message (or the count of a cut one).
  std::optional<SplitMessage> End();
  bool pending() const { return !pending_.empty() || dropped_ > 0; }

 private:
  std::optional<SplitMessage> Take(char byte);
  // Whether the message ends with `byte`, just stored; `checkBytes` its trailing check.
  bool Ends(char byte, std::size_t& checkBytes);
  SplitMessage Complete(std::size_t checkBytes, SplitMessage::Ending ending);
  std::optional<SplitMessage> DroppedCount();
  std::size_t FramedCheckBytes() const;

  StreamProtocol protocol_;
  Direction direction_;
  Bytes pending_;
  std::size_t checkBytesLeft_ = 0;  // check bytes still to come after an ETX
  bool afterEtx_ = false;
  bool dropping_ = false;  // past a cut: counting the bytes up to the message's end
  std::size_t dropped_ = 0;
};

// The logging half of a relay: splits both directions and reports each message once, in
// the order they crossed (a direction's message that only the other side's speaking ends is
// reported when the other speaks).
class RelayLog {
 public:
  using Report = std::function<void(Direction, const SplitMessage&)>;
  RelayLog(StreamProtocol protocol, Report report);

  void Relayed(Direction direction, std::string_view bytes);
  // A pause: only what has ended already (see MessageSplitter::Pause).
  void Pause();
  // One side has ended its sending: what it left pending, whole or not.
  void EndOf(Direction direction);
  // The end of the relay: everything still pending.
  void End();
  bool pending() const { return fromLibrary_.pending() || toLibrary_.pending(); }

 private:
  MessageSplitter& Of(Direction direction) {
    return direction == Direction::kFromLibrary ? fromLibrary_ : toLibrary_;
  }
  void ReportIf(Direction direction, std::optional<SplitMessage> message);

  MessageSplitter fromLibrary_;
  MessageSplitter toLibrary_;
  Report report_;
};

}  // namespace zepra::tools
